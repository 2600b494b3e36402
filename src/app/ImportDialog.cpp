/*
 * Takes a customer file from a first look to a finished import. A change of encoding, separator or
 * header line reads the first rows again into m_preview, which fills the choice boxes, the mapping
 * table and the preview; a change of mapping redraws the preview rows alone. After either, a
 * worker scans the whole file for rows that cannot be stored. Import copies the choices into a
 * request for a second worker, whose end reports the counts and closes the dialog, or leaves it
 * open after a failure or cancel. Workers touch no widgets; they post results to the window's
 * thread.
 */
#include "ImportDialog.h"

#include "SafetyCommands.h"

#include "data/DatabaseError.h"
#include "exchange/ColumnGuess.h"
#include "exchange/CustomerColumns.h"
#include "find/FindIndexBuild.h"
#include "kit/Prompt.h"
#include "kit/RecordChanges.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <utility>

namespace bv {

using namespace exchange;

namespace {

// The position in this array is the position in the encoding box, and sourceOptions() turns a
// choice back into an encoding by it. Detect must stay first, because loadPreview() rewrites the
// text of entry 0 with the encoding found.
const Encoding kEncodings[] = {Encoding::Detect,  Encoding::Utf8,     Encoding::Utf16LE,
                               Encoding::Utf16BE, Encoding::MacRoman, Encoding::Windows1252};
// These names and kSeparators run in step: choice 2 shows "Semicolon" and yields ';'. The 0 beside
// "Detect" makes sourceOptions() leave the separator of its options untouched.
const char* const kSeparatorNames[] = {"Detect", "Comma", "Semicolon", "Tab"};
const char kSeparators[] = {0, ',', ';', '\t'};

} // namespace

namespace {

// A record of the file as the header choice shows it: its line and its first values.
QString recordChoiceText(const SourceRow& record) {
    QString text = record.values.mid(0, 4).join(QStringLiteral(", "));
    if (record.values.size() > 4)
        text += QStringLiteral(", ...");
    // The limit covers the values only, since the line number is put in front afterwards: 57
    // characters and three dots make 60.
    if (text.size() > 60)
        text = text.left(57) + QStringLiteral("...");
    return QStringLiteral("Line %1: %2").arg(record.line).arg(text);
}

// The number left out is worked out from the total, not from the length of the entries, so a list
// shorter than the count it stands for still reports correctly. A total of 25 ends in "... and 5
// more"; a total of 20 adds no such line.
QString listed(const QStringList& entries, qint64 total) {
    constexpr int kShown = 20;
    QString text = entries.mid(0, kShown).join(QStringLiteral("\r\n"));
    if (total > kShown)
        text += QStringLiteral("\r\n... and %1 more").arg(total - kShown);
    return text;
}

// Whatever is neither tab nor semicolon is called a comma, so a further separator in kSeparators
// would need its own case here.
QString separatorText(QChar separator) {
    if (separator == QLatin1Char('\t'))
        return QStringLiteral("Tab");
    if (separator == QLatin1Char(';'))
        return QStringLiteral("Semicolon");
    return QStringLiteral("Comma");
}

} // namespace

ImportDialog::ImportDialog(const QString& path, ConnectionSettings settings, QWidget* parent)
    : QDialog(parent)
    , m_path(path)
    , m_settings(std::move(settings)) {
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(QStringLiteral("Import Customers - ") + QFileInfo(path).fileName());
    // The order of these steps matters: the import's policy needs the button that buildWindow()
    // makes, and loadPreview() reads the boxes and starts the first scan, so it must come after
    // both the widgets and m_scan exist.
    buildWindow();
    // The scan of the file's rows runs without a look of its own; a new scan drops the one before.
    m_scan = std::make_unique<WindowWork>(this, WindowWork::Policy());
    // One import at a time: a second press of Import while one runs is passed over.
    WindowWork::Policy importing;
    importing.disable = {m_importButton};
    m_import = std::make_unique<WindowWork>(this, importing);
    loadPreview();
}

// The work still running is dropped with the dialog: the workers stop at their next poll and nothing of
// them arrives.
ImportDialog::~ImportDialog() = default;

bool ImportDialog::isImporting() const {
    return m_import->isRunning();
}

void ImportDialog::buildWindow() {
    auto* layout = new QVBoxLayout(this);
    auto* file = new QLabel(QStringLiteral("File: ") + QDir::toNativeSeparators(m_path), this);
    file->setObjectName(QStringLiteral("FileLabel"));
    layout->addWidget(file);

    auto* reading = new QHBoxLayout;
    m_encoding = new QComboBox(this);
    m_encoding->setObjectName(QStringLiteral("EncodingBox"));
    for (Encoding e : kEncodings)
        m_encoding->addItem(encodingName(e));
    m_separator = new QComboBox(this);
    m_separator->setObjectName(QStringLiteral("SeparatorBox"));
    for (const char* name : kSeparatorNames)
        m_separator->addItem(QLatin1String(name));
    reading->addWidget(new QLabel(QStringLiteral("Encoding:"), this));
    reading->addWidget(m_encoding);
    reading->addWidget(new QLabel(QStringLiteral("Separator:"), this));
    reading->addWidget(m_separator);
    m_headerLine = new QComboBox(this);
    m_headerLine->setObjectName(QStringLiteral("HeaderLineBox"));
    m_headerLine->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_headerLine->setToolTip(QStringLiteral("The line that names the columns; the lines before it are not imported."));
    reading->addWidget(new QLabel(QStringLiteral("Header line:"), this));
    reading->addWidget(m_headerLine);
    reading->addStretch();
    layout->addLayout(reading);
    // The activated signal comes only from a choice by the user. loadPreview() sets the header box
    // itself, and with currentIndexChanged here that would call loadPreview() again from within.
    connect(m_encoding, &QComboBox::activated, this, &ImportDialog::loadPreview);
    connect(m_separator, &QComboBox::activated, this, &ImportDialog::loadPreview);
    connect(m_headerLine, &QComboBox::activated, this, &ImportDialog::loadPreview);

    auto* advice = new QHBoxLayout;
    m_encodingWarning = new QLabel(this);
    m_encodingWarning->setObjectName(QStringLiteral("EncodingWarning"));
    m_encodingWarning->setWordWrap(true);
    m_encodingWarning->setStyleSheet(QStringLiteral("color: #a04000;"));
    m_useLikelyEncoding = new QPushButton(this);
    m_useLikelyEncoding->setObjectName(QStringLiteral("UseLikelyEncoding"));
    advice->addWidget(m_encodingWarning, 1);
    advice->addWidget(m_useLikelyEncoding);
    layout->addLayout(advice);
    m_encodingWarning->hide();
    m_useLikelyEncoding->hide();
    connect(m_useLikelyEncoding, &QPushButton::clicked, this, [this] {
        // The button carries no encoding of its own: it takes the one m_preview holds at the
        // moment of the click, and does nothing when the box has no entry for it.
        const int index = int(std::find(std::begin(kEncodings), std::end(kEncodings), m_preview.betterEncoding) -
                              std::begin(kEncodings));
        if (index >= int(std::size(kEncodings)))
            return;
        // Setting the index from code does not emit activated, so the preview has to be read again
        // by an explicit call.
        m_encoding->setCurrentIndex(index);
        loadPreview();
    });

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);
    auto* mappingPart = new QWidget(splitter);
    auto* mappingLayout = new QVBoxLayout(mappingPart);
    mappingLayout->setContentsMargins(0, 0, 0, 0);
    mappingLayout->addWidget(
        new QLabel(QStringLiteral("Columns of the file and the customer field each one fills:"), mappingPart));
    m_mappingTable = new QTableWidget(mappingPart);
    m_mappingTable->setObjectName(QStringLiteral("MappingTable"));
    m_mappingTable->setColumnCount(3);
    m_mappingTable->setHorizontalHeaderLabels(
        {QStringLiteral("Column"), QStringLiteral("First value"), QStringLiteral("Imported as")});
    // The file's first values take the room the window has; the choice boxes keep their own width.
    m_mappingTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_mappingTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_mappingTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_mappingTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows as high as their choice box, so that many columns show at a time.
    m_mappingTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_mappingTable->verticalHeader()->setDefaultSectionSize(QComboBox().sizeHint().height());
    mappingLayout->addWidget(m_mappingTable);

    auto* previewPart = new QWidget(splitter);
    auto* previewLayout = new QVBoxLayout(previewPart);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(new QLabel(
        QStringLiteral("The first rows as they will be stored (rows in grey will be passed over):"), previewPart));
    m_previewTable = new QTableWidget(previewPart);
    m_previewTable->setObjectName(QStringLiteral("PreviewTable"));
    m_previewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_previewTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The viewport is watched rather than the dialog, because its width also changes when a scroll
    // bar comes or goes, and the columns are fitted to that width.
    m_previewTable->viewport()->installEventFilter(this);
    previewLayout->addWidget(m_previewTable);
    splitter->addWidget(mappingPart);
    splitter->addWidget(previewPart);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 5);

    auto* duplicates = new QGroupBox(
        QStringLiteral(
            "Customers already stored (same first name, last name, phone 1 and e-mail 1; a row without phone "
            "1 and e-mail 1 only when every value is the same):"),
        this);
    auto* choices = new QHBoxLayout(duplicates);
    m_skip = new QRadioButton(QStringLiteral("Skip them"), duplicates);
    m_skip->setObjectName(QStringLiteral("SkipDuplicates"));
    m_fillEmpty = new QRadioButton(QStringLiteral("Update their empty fields only"), duplicates);
    m_fillEmpty->setObjectName(QStringLiteral("FillEmptyFields"));
    m_overwrite = new QRadioButton(
        QStringLiteral("Overwrite their fields with the file's (an empty cell leaves the stored value)"), duplicates);
    m_overwrite->setObjectName(QStringLiteral("OverwriteFields"));
    // One of the three buttons is checked from the start, and it is the choice that changes no
    // stored customer. duplicateChoice() falls back to the same one.
    m_skip->setChecked(true);
    choices->addWidget(m_skip);
    choices->addWidget(m_fillEmpty);
    choices->addWidget(m_overwrite);
    layout->addWidget(duplicates);

    m_problemSummary = new QLabel(this);
    m_problemSummary->setObjectName(QStringLiteral("ProblemSummary"));
    layout->addWidget(m_problemSummary);
    m_problemList = new QListWidget(this);
    m_problemList->setObjectName(QStringLiteral("ProblemList"));
    layout->addWidget(m_problemList, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_importButton = buttons->addButton(QStringLiteral("Import"), QDialogButtonBox::AcceptRole);
    m_importButton->setObjectName(QStringLiteral("ImportButton"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    // The button has the accept role, but only its click is connected, so pressing it does not
    // close the dialog. importEnded() calls accept() once the import has succeeded.
    connect(m_importButton, &QPushButton::clicked, this, &ImportDialog::startImport);
    connect(cancel, &QPushButton::clicked, this, &ImportDialog::reject);
    layout->addWidget(buttons);
    resize(1000, 760);
}

bool ImportDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_previewTable->viewport() && event->type() == QEvent::Resize)
        fitPreviewColumns();
    return QDialog::eventFilter(watched, event);
}

// Each column of the preview as wide as its widest value (a long note or memo at most a third of the window), and
// the room left over shared among them, so that the columns grow with the window.
void ImportDialog::fitPreviewColumns() {
    const int columns = m_previewTable->columnCount();
    // Before the first rows are shown the table has no columns, and the sharing out below would
    // divide by zero.
    if (columns == 0)
        return;
    // A third of the visible width, but at least 120 pixels so that the long texts stay readable
    // in a narrow window: a width of 900 gives 300, a width of 300 gives 120.
    const int widestText = std::max(120, m_previewTable->viewport()->width() / 3);
    // The table view keeps its column size hint to itself; the item view's is the same function.
    const QAbstractItemView* view = m_previewTable;
    QList<int> widths;
    int total = 0;
    for (int c = 0; c < columns; ++c) {
        // The header counts as well as the cells, so a column with short or empty values still
        // shows its whole name.
        int w = std::max(view->sizeHintForColumn(c), m_previewTable->horizontalHeader()->sectionSizeHint(c));
        // Column numbers can be compared with field numbers because showPreviewRows() puts field f
        // into column f.
        if (c == NoteF || c == Memof)
            w = std::min(w, widestText);
        widths << w;
        total += w;
    }
    // With a width of 1000, columns adding up to 800 and 10 of them, each gets 20 more. When the
    // columns need more than the width, spare is negative, nothing is added and the table scrolls
    // sideways.
    const int spare = m_previewTable->viewport()->width() - total;
    for (int c = 0; c < columns; ++c)
        m_previewTable->setColumnWidth(c, widths[c] + (spare > 0 ? spare / columns : 0));
}

SourceOptions ImportDialog::sourceOptions() const {
    SourceOptions options;
    // A box without a current entry reports -1, which is raised to 0 and so means Detect; the same
    // holds for the separator.
    options.encoding = kEncodings[std::max(0, m_encoding->currentIndex())];
    const char separator = kSeparators[std::max(0, m_separator->currentIndex())];
    if (separator)
        options.separator = QLatin1Char(separator);
    // On the first call the header box is still empty, as its entries come from the file about to
    // be read. The options then keep their own default header line.
    if (m_headerLine->currentIndex() >= 0)
        options.headerLine = m_headerLine->currentData().toLongLong();
    return options;
}

// The header choices of the file as read now: detect (with the line found), none, and each of the first
// records; the choice made stays when the file still has it.
void ImportDialog::showHeaderChoices() {
    // The choice is remembered by its line number, not by its position, since the entries after
    // the first two depend on how the file was read.
    const qint64 chosen = m_headerLine->currentIndex() >= 0 ? m_headerLine->currentData().toLongLong() : 0;
    // Picking a header line applies to CSV files with at least one record; otherwise the box is
    // greyed.
    const bool csv = m_preview.format == FileFormat::Csv && !m_preview.firstRecords.isEmpty();
    m_headerLine->setEnabled(csv);
    QList<std::pair<QString, qint64>> choices;
    choices.append({chosen == SourceOptions::kDetectHeader && m_preview.headerLine > 0
                        ? QStringLiteral("Detect (line %1)").arg(m_preview.headerLine)
                    : chosen == SourceOptions::kDetectHeader && csv ? QStringLiteral("Detect (none)")
                                                                    : QStringLiteral("Detect"),
                    SourceOptions::kDetectHeader});
    choices.append({QStringLiteral("None: every line is a customer"), SourceOptions::kNoHeader});
    for (const SourceRow& record : m_preview.firstRecords)
        choices.append({recordChoiceText(record), record.line});
    // The box is changed in place where it can be: this runs while the box reports a choice.
    bool same = m_headerLine->count() == choices.size();
    for (int i = 0; same && i < choices.size(); ++i)
        same = m_headerLine->itemData(i).toLongLong() == choices[i].second;
    if (!same) {
        m_headerLine->clear();
        for (const auto& [text, line] : choices)
            m_headerLine->addItem(text, line);
    }
    for (int i = 0; i < choices.size(); ++i)
        m_headerLine->setItemText(i, choices[i].first);
    // A chosen line that is no longer among the first records is not found (-1), and the box falls
    // back to entry 0, Detect.
    m_headerLine->setCurrentIndex(std::max(0, m_headerLine->findData(chosen)));
}

void ImportDialog::showEncodingAdvice() {
    const Encoding better = m_preview.betterEncoding;
    // Detect serves here as the value for "no better encoding found", so the warning and its
    // button show only when a definite encoding is proposed.
    const bool warn = better != Encoding::Detect;
    m_encodingWarning->setVisible(warn);
    m_useLikelyEncoding->setVisible(warn);
    if (!warn)
        return;
    m_encodingWarning->setText(
        QStringLiteral("The file does not look like %1 text: some characters will be read "
                       "wrong. It looks like %2.")
            .arg(encodingName(kEncodings[std::max(0, m_encoding->currentIndex())]), encodingName(better)));
    m_useLikelyEncoding->setText(QStringLiteral("Read as %1").arg(encodingName(better)));
}

void ImportDialog::loadPreview() {
    QString error;
    // The options are read from the boxes before anything below changes them, so the file is read
    // with what the user has just chosen.
    if (!previewFile(m_path, sourceOptions(), kPreviewRows, m_preview, error)) {
        // The preview is emptied before the widgets are filled from it, so that no columns or rows
        // of an earlier reading stay on show beside the error.
        m_preview = ImportPreview();
        m_problemSummary->setText(QStringLiteral("The file cannot be read: ") + error);
        m_importButton->setEnabled(false);
        showHeaderChoices();
        showEncodingAdvice();
        showMapping();
        showPreviewRows();
        return;
    }
    m_importButton->setEnabled(true);
    // The text of the first entry is replaced, not extended, so repeated readings do not pile up.
    // It names the encoding the file was read with, even when the user picked one by hand.
    m_encoding->setItemText(0, QStringLiteral("Detect (%1)").arg(encodingName(m_preview.encoding)));
    const bool csv = m_preview.format == FileFormat::Csv;
    m_separator->setEnabled(csv);
    m_separator->setItemText(0, csv ? QStringLiteral("Detect (%1)").arg(separatorText(m_preview.separator))
                                    : QStringLiteral("Detect"));
    // The mapping table must be filled before the last two calls, because both take the mapping
    // from its boxes through mapping().
    showHeaderChoices();
    showEncodingAdvice();
    showMapping();
    showPreviewRows();
    startProblemScan();
}

void ImportDialog::showMapping() {
    // The boxes are built anew at each reading and set to the guess in m_preview.mapping. Fields
    // the user assigned by hand are therefore lost when the encoding, separator or header line is
    // changed.
    m_mappingTable->setRowCount(int(m_preview.headers.size()));
    for (int i = 0; i < m_preview.headers.size(); ++i) {
        m_mappingTable->setItem(i, 0, new QTableWidgetItem(m_preview.headers[i]));
        // The first row may have fewer values than there are headers, or there may be no row at
        // all; the cell is then left empty.
        const QString first = !m_preview.rows.isEmpty() && i < m_preview.rows.first().values.size()
                                  ? m_preview.rows.first().values[i]
                                  : QString();
        m_mappingTable->setItem(i, 1, new QTableWidgetItem(first));
        auto* box = new QComboBox(m_mappingTable);
        box->setObjectName(QStringLiteral("MapColumn%1").arg(i));
        // Each entry carries its field number as data, and -1 stands for a column that is left
        // out. mapping() reads this data, so the order of the entries does not matter to it.
        box->addItem(QStringLiteral("(not imported)"), -1);
        for (int f = 0; f < kCustomerFieldCount; ++f)
            box->addItem(headerName(f), f);
        // A phone column with a label column beside it may be placed row by row by that label.
        const int guessed = m_preview.mapping.value(i, -1);
        // The extra entry carries the guessed number itself, so the search below can select it and
        // mapping() hands it on to mapRow() unchanged. It is offered only when the label column
        // lies within the file's headers; a guess that matches no entry ends as "(not imported)".
        const int label = labelColumnOf(guessed);
        if (label >= 0 && label < m_preview.headers.size())
            box->addItem(QStringLiteral("Phone by \"%1\"").arg(m_preview.headers[label]), guessed);
        box->setCurrentIndex(std::max(0, box->findData(guessed)));
        // Connected only after the guess is set: earlier, each box would redraw the preview and
        // start a scan while the rows below it still had no box or an old one.
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            showPreviewRows();
            startProblemScan();
        });
        m_mappingTable->setCellWidget(i, 2, box);
    }
}

// Gives one field number for each column of the file, in the file's order. A row without a box
// counts as not imported, so the positions of the columns after it do not shift.
QList<int> ImportDialog::mapping() const {
    QList<int> fields;
    for (int i = 0; i < m_mappingTable->rowCount(); ++i) {
        const auto* box = qobject_cast<QComboBox*>(m_mappingTable->cellWidget(i, 2));
        fields << (box ? box->currentData().toInt() : -1);
    }
    return fields;
}

void ImportDialog::showPreviewRows() {
    const QList<int> fields = mapping();
    QStringList headers;
    for (int f = 0; f < kCustomerFieldCount; ++f)
        headers << headerName(f);
    // Clearing removes the header texts along with the cells, which is why the labels are set
    // again each time.
    m_previewTable->clear();
    m_previewTable->setColumnCount(kCustomerFieldCount);
    m_previewTable->setHorizontalHeaderLabels(headers);
    m_previewTable->setRowCount(int(m_preview.rows.size()));
    const QColor passedOver = palette().color(QPalette::Disabled, QPalette::Text);
    for (int r = 0; r < m_preview.rows.size(); ++r) {
        const SourceRow& row = m_preview.rows[r];
        const CustomerValues values = mapRow(row.values, fields);
        // The row is judged with the mapping now in the table, so choosing another field can turn
        // a grey row normal or the other way round. An empty text means that the row can be
        // stored.
        const QString problem = problemOf(row, fields, int(m_preview.headers.size()), values);
        // The row header shows the line in the file instead of a running number, so that a row can
        // be matched with the "Line" entries of the problem list.
        auto* line = new QTableWidgetItem(QString::number(row.line));
        m_previewTable->setVerticalHeaderItem(r, line);
        for (int f = 0; f < kCustomerFieldCount; ++f) {
            auto* item = new QTableWidgetItem(values[size_t(f)]);
            if (!problem.isEmpty()) {
                item->setForeground(passedOver);
                item->setToolTip(QStringLiteral("Passed over: ") + problem);
            }
            m_previewTable->setItem(r, f, item);
        }
        if (!problem.isEmpty()) {
            line->setForeground(passedOver);
            line->setToolTip(QStringLiteral("Passed over: ") + problem);
        }
    }
    // Comes last because the widths are measured from the cells just filled in.
    fitPreviewColumns();
}

void ImportDialog::startProblemScan() {
    // The running scan is dropped before the count and the list are reset, so that its findings
    // are not added to those of the new one.
    m_scan->drop();
    m_problemCount = 0;
    m_problemList->clear();
    m_problemSummary->setText(QStringLiteral("Checking every row of the file..."));
    m_scan->start(
        [this, path = m_path, options = sourceOptions(), fields = mapping()](const std::atomic<bool>& cancel,
                                                                             const WindowWork::Post& post) {
            QList<RowProblem> batch;
            // The posted call takes its own copy of the batch, so the worker can clear and refill
            // its list without waiting for the window.
            auto handOver = [&](const std::optional<ScanOutcome>& done) {
                post([this, batch, done] { addProblems(batch, done); });
                batch.clear();
            };
            const ScanOutcome outcome = scanProblems(
                path, options, fields,
                [&](const RowProblem& problem) {
                    batch << problem;
                    // Problems travel in batches so that a file full of them does not flood the
                    // window with calls: 450 problems arrive as 200, 200 and a last 50.
                    if (batch.size() >= 200)
                        handOver(std::nullopt);
                },
                &cancel);
            // The last batch is sent even when it is empty, because it brings the outcome that
            // makes addProblems() write the summary.
            handOver(outcome);
        },
        {});
}

void ImportDialog::addProblems(const QList<RowProblem>& problems, const std::optional<ScanOutcome>& done) {
    for (const RowProblem& problem : problems) {
        // Each problem is counted, but only the first kListedProblems become entries, which keeps
        // the list short while the summary still gives the full number.
        if (m_problemCount++ < kListedProblems)
            m_problemList->addItem(problem.line > 0
                                       ? QStringLiteral("Line %1: %2").arg(problem.line).arg(problem.reason)
                                       : problem.reason);
    }
    // Without an outcome more batches are to follow, and the summary keeps saying that the rows
    // are being checked.
    if (!done)
        return;
    if (!done->refusal.isEmpty()) {
        m_problemSummary->setText(QStringLiteral("The file cannot be imported: ") + done->refusal);
        m_importButton->setEnabled(false);
        return;
    }
    const qint64 rows = done->rows;
    if (m_problemCount == 0)
        m_problemSummary->setText(QStringLiteral("Every one of the %1 rows can be stored.").arg(rows));
    else
        m_problemSummary->setText(QStringLiteral("%1 of the %2 rows cannot be stored and will be passed over%3:")
                                      .arg(m_problemCount)
                                      .arg(rows)
                                      .arg(m_problemCount > kListedProblems
                                               ? QStringLiteral(" (the first %1 are listed)").arg(kListedProblems)
                                               : QString()));
}

DuplicateChoice ImportDialog::duplicateChoice() const {
    if (m_fillEmpty->isChecked())
        return DuplicateChoice::FillEmpty;
    if (m_overwrite->isChecked())
        return DuplicateChoice::Overwrite;
    return DuplicateChoice::Skip;
}

void ImportDialog::startImport() {
    if (m_import->isRunning())
        return;
    // The range of 1000 matches the thousandths that the worker posts below.
    m_progress = new QProgressDialog(QStringLiteral("Importing customers..."), QStringLiteral("Cancel"), 0, 1000, this);
    m_progress->setObjectName(QStringLiteral("ImportProgress"));
    m_progress->setWindowTitle(QStringLiteral("Import Customers - ") + QFileInfo(m_path).fileName());
    m_progress->setWindowModality(Qt::WindowModal);
    // Otherwise the progress window would reset and hide itself on reaching 1000, which can be
    // before the work has returned. Closing it is left to importEnded().
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    // This only asks the worker to stop. The import counts as running until it has ended, and
    // importEnded() then tells the user that nothing was written.
    connect(m_progress, &QProgressDialog::canceled, this, [this] { m_import->cancel(); });
    m_progress->show();

    // The choices are taken once, at the start, so the worker has a fixed copy and needs no
    // widget.
    const ImportRequest request{m_path, sourceOptions(), mapping(), duplicateChoice()};
    // The worker fills these; the end reads them on the window's thread once the work has returned.
    auto outcome = std::make_shared<ImportOutcome>();
    auto failure = std::make_shared<QString>();
    m_import->start(
        [this, request, settings = m_settings, outcome, failure](const std::atomic<bool>& cancel,
                                                                 const WindowWork::Post& post) {
            try {
                *outcome = Importer::run(
                    settings, request,
                    [this, &post](qint64 done, qint64 total) {
                        // With 250 of 2000 rows done this gives 125. The multiplication comes
                        // first, since dividing first would give 0 until the end; a total of 0
                        // also gives 0.
                        const int permille = total > 0 ? int(done * 1000 / total) : 0;
                        post([this, permille] {
                            // A progress call may still be waiting when the import ends;
                            // importEnded() sets the pointer to null, and the call then does
                            // nothing.
                            if (m_progress)
                                m_progress->setValue(permille);
                        });
                    },
                    &cancel);
            } catch (const ImportError& error) {
                *failure = error.reason();
            }
        },
        [this, outcome, failure](const std::optional<DatabaseError>& error) {
            // An ImportError is caught in the worker and kept as text, while a DatabaseError
            // passes through and arrives here as the argument. Either way importEnded() gets one
            // text, and an empty one means no failure.
            importEnded(*outcome, error ? error->description() : *failure);
        });
}

void ImportDialog::importEnded(const ImportOutcome& outcome, const QString& failure) {
    m_progress->close();
    m_progress->deleteLater();
    m_progress = nullptr;
    if (!failure.isEmpty()) {
        Prompt::failure(this, QStringLiteral("The import failed and nothing was written. ") + failure);
        return;
    }
    if (outcome.cancelled) {
        Prompt::message(this, QStringLiteral("The import was cancelled; nothing was written."));
        return;
    }
    // An import that changed no customer leaves the open lists, the index and the backup alone.
    if (outcome.added > 0 || outcome.updated > 0) {
        RecordChanges::instance().announce(RecordKind::Customer);
        // The quick-find index takes the imported customers in now rather than at the next search.
        FindIndexBuild::instance().start(m_settings);
        // The parent window is passed on because this dialog closes itself a few lines further
        // down.
        startBackupAfterImport(parentWidget());
    }
    QString report = QStringLiteral("Import of \"%1\" complete: %2 customers added, %3 updated, %4 already "
                                    "stored left as they were, %5 rows passed over.")
                         .arg(QFileInfo(m_path).fileName())
                         .arg(outcome.added)
                         .arg(outcome.updated)
                         .arg(outcome.unchanged)
                         .arg(outcome.problems);
    if (!outcome.alreadyStored.isEmpty())
        report += QStringLiteral("\r\n\r\nAlready stored, left as they were:\r\n") +
                  listed(outcome.alreadyStored, outcome.unchanged);
    if (!outcome.unplaced.isEmpty())
        report += QStringLiteral("\r\n\r\nValues that found no field and were not imported:\r\n") +
                  listed(outcome.unplaced, outcome.unplacedRows);
    Prompt::message(this, report);
    accept();
}

// The Cancel button, the Escape key and the window's close box all lead here, so this one check
// covers every way of dismissing the dialog.
void ImportDialog::reject() {
    // The import's own Cancel is in its progress window; the dialog stays until the import has ended.
    if (isImporting())
        return;
    QDialog::reject();
}

} // namespace bv
