/*
 * Turns table requests and whole tables into bit streams and back, and sends the requests through
 * a peer. Each request starts with its message id, which its reader checks first, while a bare
 * table has none. Writers and readers mirror each other field by field, so a change to one side's
 * order or widths needs the same change on the other. Readers return false at the first field that
 * fails and may leave their output partly filled.
 */
#include "Platform/NetPeer/TableClient.h"

#include <cstring>

#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/StringCoder.h"

namespace netpeer {

namespace {

void WritePassword(BitStream& stream, bool has, const std::string& password) {
  stream.WriteBit(has);
  if (has) EncodeString(password, kTableTextLimit, stream);
}

// Without the flag nothing more is read, and the password keeps whatever it held before the call.
bool ReadPassword(BitStream& stream, bool& has, std::string& password) {
  return stream.ReadBit(has) && (!has || DecodeString(password, kTableTextLimit, stream));
}

// The value carries no type of its own, so the reader must already know it. Numbers go out as
// their raw 64-bit pattern, and bytes beyond kTableBytesLimit are cut off without notice.
void WriteValue(BitStream& stream, const TableCell& cell) {
  switch (cell.type) {
    case kTableNumber: {
      uint64_t bits = 0;
      std::memcpy(&bits, &cell.number, sizeof bits);
      stream.WriteUInt64(bits);
      break;
    }
    case kTableText: EncodeString(cell.text, kTableTextLimit, stream); break;
    default: {
      const auto size = uint32_t(cell.bytes.size() < kTableBytesLimit ? cell.bytes.size() : kTableBytesLimit);
      stream.WriteUInt32(size);
      stream.WriteBytes(cell.bytes.data(), size);
      break;
    }
  }
}

bool ReadValue(BitStream& stream, TableCell& cell) {
  switch (cell.type) {
    case kTableNumber: {
      uint64_t bits = 0;
      if (!stream.ReadUInt64(bits)) return false;
      std::memcpy(&cell.number, &bits, sizeof bits);
      return true;
    }
    case kTableText: return DecodeString(cell.text, kTableTextLimit, stream);
    case kTableBytes: {
      uint32_t size = 0;
      // The size is checked before the resize, so a false size allocates nothing. The product is
      // 64-bit because a size of 0x20000000 times 8 would wrap to 0 in 32 bits and pass.
      if (!stream.ReadUInt32(size) || size > kTableBytesLimit || uint64_t(size) * 8 > stream.GetNumberOfUnreadBits())
        return false;
      cell.bytes.resize(size);
      return stream.ReadBytes(cell.bytes.data(), size);
    }
    default: return false;
  }
}

// Refuses a count whose entries could not fit in the bits left even at their smallest, before the
// caller allocates for them. With 240 bits left and 24 bits each, 10 passes and 11, needing 264,
// fails.
bool ReadCount(BitStream& stream, uint32_t& count, uint32_t limit, uint32_t minimumBitsEach) {
  return stream.ReadUInt32(count) && count <= limit &&
         uint64_t(count) * minimumBitsEach <= stream.GetNumberOfUnreadBits();
}

}  // namespace

void WriteTableRowUpdate(BitStream& stream, const TableRowUpdate& update) {
  stream.WriteUInt8(kIDTableUpdateRow);
  stream.WriteBytes(update.protocolVersion, 3);
  EncodeString(update.table, kTableTextLimit, stream);
  WritePassword(stream, update.hasPassword, update.password);
  stream.WriteUInt8(update.updateMode);
  stream.WriteBit(update.hasRowID);
  // The row id is on the wire only when the bit before it is set.
  if (update.hasRowID) stream.WriteUInt32(update.rowID);
  stream.WriteUInt32(uint32_t(update.cells.size()));
  for (const TableCell& cell : update.cells) {
    EncodeString(cell.column, kTableColumnNameLimit, stream);
    stream.WriteUInt8(cell.type);
    WriteValue(stream, cell);
  }
}

bool ReadTableRowUpdate(BitStream& stream, TableRowUpdate& update) {
  uint8_t id = 0;
  uint32_t count = 0;
  if (!stream.ReadUInt8(id) || id != kIDTableUpdateRow || !stream.ReadBytes(update.protocolVersion, 3) ||
      !DecodeString(update.table, kTableTextLimit, stream) ||
      !ReadPassword(stream, update.hasPassword, update.password) || !stream.ReadUInt8(update.updateMode) ||
      !stream.ReadBit(update.hasRowID) || (update.hasRowID && !stream.ReadUInt32(update.rowID)) ||
      !ReadCount(stream, count, kTableMaxCells, 24))
    return false;
  // Replaces the cells of an earlier read. The minimum of 24 bits per cell used above is an empty
  // column name's 16-bit count plus the 8-bit type.
  update.cells.assign(count, {});
  for (TableCell& cell : update.cells) {
    if (!DecodeString(cell.column, kTableColumnNameLimit, stream) || !stream.ReadUInt8(cell.type) ||
        !ReadValue(stream, cell))
      return false;
    // An update has no presence bit per cell; being listed makes a cell present.
    cell.present = true;
  }
  return true;
}

void WriteTableQuery(BitStream& stream, const TableQuery& query) {
  stream.WriteUInt8(kIDTableQuery);
  stream.WriteBytes(query.protocolVersion, 3);
  EncodeString(query.table, kTableTextLimit, stream);
  WritePassword(stream, query.hasPassword, query.password);
  // All columns, no filters, no row ids.
  stream.WriteUInt32(0);
  stream.WriteUInt32(0);
  stream.WriteUInt32(0);
}

bool ReadTableQuery(BitStream& stream, TableQuery& query) {
  uint8_t id = 0;
  uint32_t columns = 0, filters = 0, rows = 0;
  return stream.ReadUInt8(id) && id == kIDTableQuery && stream.ReadBytes(query.protocolVersion, 3) &&
         DecodeString(query.table, kTableTextLimit, stream) &&
         ReadPassword(stream, query.hasPassword, query.password) && stream.ReadUInt32(columns) &&
         stream.ReadUInt32(filters) && stream.ReadUInt32(rows);
}

// Unlike an update or a query, a removal carries no protocol version.
void WriteTableRowRemoval(BitStream& stream, const TableRowRemoval& removal) {
  stream.WriteUInt8(kIDTableRemoveRow);
  EncodeString(removal.table, kTableTextLimit, stream);
  WritePassword(stream, removal.hasPassword, removal.password);
  stream.WriteUInt32(removal.rowID);
}

bool ReadTableRowRemoval(BitStream& stream, TableRowRemoval& removal) {
  uint8_t id = 0;
  return stream.ReadUInt8(id) && id == kIDTableRemoveRow && DecodeString(removal.table, kTableTextLimit, stream) &&
         ReadPassword(stream, removal.hasPassword, removal.password) && stream.ReadUInt32(removal.rowID);
}

// Names and types are sent once, in the column list; each row then holds its id and, per column, a
// presence bit followed by the value if set.
void WriteTable(BitStream& stream, const std::vector<TableCell>& columns, const std::vector<TableRow>& rows) {
  stream.WriteUInt32(uint32_t(columns.size()));
  for (const TableCell& column : columns) {
    EncodeString(column.column, kTableColumnNameLimit, stream);
    stream.WriteUInt8(column.type);
  }
  stream.WriteUInt32(uint32_t(rows.size()));
  for (const TableRow& row : rows) {
    stream.WriteUInt32(row.rowID);
    for (size_t c = 0; c < columns.size(); ++c) {
      // A row shorter than the column list counts as absent in the remaining columns; cells beyond
      // the list are not sent.
      const bool present = c < row.cells.size() && row.cells[c].present;
      stream.WriteBit(present);
      if (!present) continue;
      // The copy takes the column's type because the reader decodes by that alone. A cell marked
      // as text in a number column therefore sends its number field.
      TableCell cell = row.cells[c];
      cell.type = columns[c].type;
      WriteValue(stream, cell);
    }
  }
}

// Earlier rows are dropped at once, and a failure midway leaves the rows completed so far in
// place.
bool ReadTable(BitStream& stream, std::vector<TableRow>& rows) {
  rows.clear();
  uint32_t columnCount = 0, rowCount = 0;
  if (!ReadCount(stream, columnCount, kTableMaxCells, 24)) return false;
  std::vector<TableCell> columns(columnCount);
  for (TableCell& column : columns)
    if (!DecodeString(column.column, kTableColumnNameLimit, stream) || !stream.ReadUInt8(column.type) ||
        column.type > kTableBytes)
      return false;
  // The smallest row is a 32-bit id plus one presence bit per column, so three columns need at
  // least 35 bits per row.
  if (!ReadCount(stream, rowCount, kTableMaxRows, 32 + columnCount)) return false;
  rows.reserve(rowCount);
  for (uint32_t r = 0; r < rowCount; ++r) {
    TableRow row;
    if (!stream.ReadUInt32(row.rowID)) return false;
    // Starting from the columns gives every cell its name and the type ReadValue switches on,
    // absent cells included.
    row.cells = columns;
    for (TableCell& cell : row.cells)
      if (!stream.ReadBit(cell.present) || (cell.present && !ReadValue(stream, cell))) return false;
    rows.push_back(std::move(row));
  }
  return true;
}

// Without a peer this returns false. Reliable ordered sending on one channel keeps requests to an
// address in the order they were made.
bool TableClient::SendStream(const BitStream& stream, const PeerAddress& address) {
  return m_Peer && m_Peer->Send(stream, kHighPriority, kReliableOrdered, 0, address, false);
}

bool TableClient::UpdateRow(const TableRowUpdate& update, const PeerAddress& address) {
  BitStream stream;
  WriteTableRowUpdate(stream, update);
  return SendStream(stream, address);
}

bool TableClient::RemoveRow(const TableRowRemoval& removal, const PeerAddress& address) {
  BitStream stream;
  WriteTableRowRemoval(stream, removal);
  return SendStream(stream, address);
}

bool TableClient::QueryTable(const TableQuery& query, const PeerAddress& address) {
  BitStream stream;
  WriteTableQuery(stream, query);
  return SendStream(stream, address);
}

}  // namespace netpeer
