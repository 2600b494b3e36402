#include "AccessDump.h"

#include "JetHeader.h"
#include "ReaderProtocol.h"
#include "data/Columns.h"

#include <mdbtools.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace bv::access {
namespace {

namespace proto = protocol;

// More rows than any office's table holds; a file that claims more is refused rather than read without end.
constexpr std::size_t kRowLimit = 20'000'000;

class FrameWriter {
public:
    explicit FrameWriter(const Sink& sink)
        : m_sink(sink) {
        m_sink(proto::kMagic, sizeof proto::kMagic);
    }

    FrameWriter& text(std::string_view value) {
        appendLength(value.size());
        m_payload.append(value.data(), value.size());
        return *this;
    }
    FrameWriter& cell(proto::CellState state, std::string_view value) {
        m_payload += static_cast<char>(state);
        return text(value);
    }
    void send(proto::Frame type) {
        std::string head(1, static_cast<char>(type));
        const std::size_t size = m_payload.size();
        for (int i = 0; i < 4; ++i)
            head += static_cast<char>((size >> (8 * i)) & 0xff);
        m_sink(head.data(), head.size());
        m_sink(m_payload.data(), m_payload.size());
        m_payload.clear();
    }
    int fail(const char* code, const std::string& sentence) {
        text(code).text(sentence).send(proto::Failure);
        return 3;
    }

private:
    void appendLength(std::size_t size) {
        for (int i = 0; i < 4; ++i)
            m_payload += static_cast<char>((size >> (8 * i)) & 0xff);
    }

    const Sink& m_sink;
    std::string m_payload;
};

struct HandleCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
using Handle = std::unique_ptr<MdbHandle, HandleCloser>;

struct TableCloser {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using Table = std::unique_ptr<MdbTableDef, TableCloser>;

bool sameNameNoCase(const char* a, std::string_view b) {
    const std::size_t length = std::strlen(a);
    if (length != b.size())
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y))
            return false;
    }
    return true;
}

std::string typeName(const MdbColumn& column) {
    switch (column.col_type) {
    case MDB_BOOL:
        return "Yes/No";
    case MDB_BYTE:
        return "Byte";
    case MDB_INT:
        return "Integer";
    case MDB_LONGINT:
        return column.is_long_auto ? "AutoNumber" : "Long Integer";
    case MDB_MONEY:
        return "Currency";
    case MDB_FLOAT:
        return "Single";
    case MDB_DOUBLE:
        return "Double";
    case MDB_DATETIME:
        return "Date/Time";
    case MDB_BINARY:
        return "Binary";
    case MDB_TEXT:
        return "Text";
    case MDB_OLE:
        return "OLE Object";
    case MDB_MEMO:
        return "Memo";
    case MDB_REPID:
        return "Replication ID";
    case MDB_NUMERIC:
        return "Decimal";
    default:
        break;
    }
    return "type " + std::to_string(column.col_type);
}

// Types whose values the library turns into text that the program can take.
bool readable(const MdbColumn& column) {
    switch (column.col_type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_DATETIME:
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_NUMERIC:
        return true;
    default:
        return false;
    }
}

MdbCatalogEntry* findTable(MdbHandle* mdb, std::string_view name) {
    GPtrArray* catalog = mdb->catalog;
    if (!catalog)
        return nullptr;
    for (guint i = 0; i < catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
        if (entry && entry->object_type == MDB_TABLE && sameNameNoCase(entry->object_name, name))
            return entry;
    }
    return nullptr;
}

// One of the program's tables being read: which column of the file serves each of the program's columns.
class TableDump {
public:
    TableDump(FrameWriter& out, const columns::Table& wanted, MdbTableDef* table)
        : m_out(out)
        , m_wanted(wanted)
        , m_table(table)
        , m_fileColumn(wanted.columns.size(), -1) {}

    void describe() {
        m_out.text(m_wanted.name).text(m_table->name);
        std::vector<bool> used(m_table->num_cols, false);
        for (std::size_t c = 0; c < m_wanted.columns.size(); ++c) {
            const std::string_view name = m_wanted.columns[c].name;
            const int found = columnNamed(name);
            if (found >= 0)
                used[std::size_t(found)] = true;
            const MdbColumn* column = found >= 0 ? columnAt(found) : nullptr;
            if (column && readable(*column))
                m_fileColumn[c] = found;
            m_out.text(name).text(column ? column->name : "").text(column ? typeName(*column) : "");
        }
        m_out.send(proto::TableStart);
        for (unsigned i = 0; i < m_table->num_cols; ++i)
            if (!used[i])
                m_out.text(m_wanted.name)
                    .text(columnAt(int(i))->name)
                    .text(typeName(*columnAt(int(i))))
                    .send(proto::ExtraColumn);
    }

    int stream() {
        bind();
        mdb_rewind_table(m_table);
        std::size_t rows = 0;
        while (mdb_fetch_row(m_table)) {
            if (++rows > kRowLimit)
                return m_out.fail(proto::kFailureOpen,
                                  "the table " + std::string(m_table->name) + " holds more rows than the reader takes");
            sendRow();
        }
        m_out.text(std::to_string(rows)).send(proto::TableEnd);
        return 0;
    }

private:
    const MdbColumn* columnAt(int i) const {
        return static_cast<const MdbColumn*>(g_ptr_array_index(m_table->columns, guint(i)));
    }

    int columnNamed(std::string_view name) const {
        for (unsigned i = 0; i < m_table->num_cols; ++i)
            if (sameNameNoCase(columnAt(int(i))->name, name))
                return int(i);
        return -1;
    }

    void bind() {
        m_values.assign(m_wanted.columns.size(), {});
        m_lengths.assign(m_wanted.columns.size(), 0);
        for (std::size_t c = 0; c < m_wanted.columns.size(); ++c) {
            if (m_fileColumn[c] < 0)
                continue;
            m_values[c].assign(proto::kValueLimit, '\0');
            mdb_bind_column(m_table, m_fileColumn[c] + 1, m_values[c].data(), &m_lengths[c]);
        }
    }

    void sendRow() {
        for (std::size_t c = 0; c < m_wanted.columns.size(); ++c) {
            if (m_fileColumn[c] < 0) {
                m_out.cell(proto::Absent, {});
                continue;
            }
            const auto length = std::size_t(std::max(0, m_lengths[c]));
            const bool cut = length + 1 >= proto::kValueLimit;
            m_out.cell(cut ? proto::Cut : proto::Value, std::string_view(m_values[c].data(), length));
        }
        m_out.send(proto::Row);
    }

    FrameWriter& m_out;
    const columns::Table& m_wanted;
    MdbTableDef* m_table;
    std::vector<int> m_fileColumn;
    std::vector<std::vector<char>> m_values;
    std::vector<int> m_lengths;
};

int dumpTables(FrameWriter& out, MdbHandle* mdb) {
    mdb_set_bind_size(mdb, proto::kValueLimit);
    // The program's own stored form of a date and time.
    mdb_set_date_fmt(mdb, "%Y-%m-%dT%H:%M:%S");
    mdb_set_shortdate_fmt(mdb, "%Y-%m-%dT%H:%M:%S");
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        return out.fail(proto::kFailureOpen, "the list of the file's tables cannot be read");
    std::vector<Table> tables;
    for (const columns::Table* wanted : columns::kTables) {
        MdbCatalogEntry* entry = findTable(mdb, wanted->name);
        if (!entry) {
            out.text(wanted->name).send(proto::MissingTable);
            tables.emplace_back();
            continue;
        }
        Table table(mdb_read_table(entry));
        if (!table || !mdb_read_columns(table.get()))
            return out.fail(proto::kFailureOpen, "the table " + std::string(wanted->name) + " cannot be read");
        tables.push_back(std::move(table));
    }
    for (const Table& table : tables)
        out.text(std::to_string(table ? table->num_rows : 0));
    out.send(proto::Counts);
    for (std::size_t t = 0; t < tables.size(); ++t) {
        if (!tables[t])
            continue;
        TableDump dump(out, *columns::kTables[t], tables[t].get());
        dump.describe();
        if (const int status = dump.stream())
            return status;
    }
    out.send(proto::End);
    return 0;
}

// The file is whole pages of the engine's size (2 KB for Jet 3, 4 KB later): a file cut short is refused
// rather than read as far as it goes.
bool wholePages(const JetHeader& header, std::size_t fileSize) {
    const std::size_t page = header.version == JetVersion::Jet3 ? 2048 : 4096;
    return fileSize >= 2 * page && fileSize % page == 0;
}

int checkHeader(FrameWriter& out, const unsigned char* page, std::size_t size, std::size_t fileSize,
                std::string_view password) {
    const std::optional<JetHeader> header = readJetHeader(page, size);
    if (!header)
        return out.fail(proto::kFailureNotAccess, "the file is not an Access database");
    if (!wholePages(*header, fileSize))
        return out.fail(proto::kFailureOpen, "the file is cut short: its size is no whole number of pages");
    if (!passwordMatches(*header, password))
        return out.fail(proto::kFailurePassword, "the password is not the file's database password");
    out.text(formatName(*header)).text(header->password.empty() ? "none" : "set").send(proto::Header);
    return 0;
}

} // namespace

int dumpFile(const char* path, std::string_view password, const Sink& sink) {
    FrameWriter out(sink);
    unsigned char page[4096] = {};
    std::size_t size = 0;
    long fileSize = 0;
    if (FILE* file = std::fopen(path, "rb")) {
        size = std::fread(page, 1, sizeof page, file);
        if (std::fseek(file, 0, SEEK_END) == 0)
            fileSize = std::ftell(file);
        std::fclose(file);
    } else {
        return out.fail(proto::kFailureOpen, "the file cannot be opened for reading");
    }
    if (const int status = checkHeader(out, page, size, std::size_t(std::max(0L, fileSize)), password))
        return status;
    Handle mdb(mdb_open(path, MDB_NOFLAGS));
    if (!mdb)
        return out.fail(proto::kFailureOpen, "the library cannot open the file");
    return dumpTables(out, mdb.get());
}

int dumpBuffer(const unsigned char* data, std::size_t size, std::string_view password, const Sink& sink) {
    FrameWriter out(sink);
    if (const int status = checkHeader(out, data, size, size, password))
        return status;
    std::vector<unsigned char> copy(data, data + size);
    Handle mdb(mdb_open_buffer(copy.data(), copy.size(), MDB_NOFLAGS));
    if (!mdb)
        return out.fail(proto::kFailureOpen, "the library cannot open the file");
    return dumpTables(out, mdb.get());
}

} // namespace bv::access
