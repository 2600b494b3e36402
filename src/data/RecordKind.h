#pragma once

namespace bv {

// The kinds of record the program keeps. The numbers are stored: the file's quick-find index notes changed
// records by kind (table FindPending), so a kind keeps its number.
enum class RecordKind { Customer = 0, Note = 1, Lead = 2 };

inline constexpr int kRecordKindCount = 3;
inline constexpr RecordKind kRecordKinds[kRecordKindCount] = {RecordKind::Customer, RecordKind::Note, RecordKind::Lead};

} // namespace bv
