#pragma once
// The network library's table client, the protocol of a lightweight directory server: each
// table holds rows of typed cells (number, text or raw bytes). A client updates or removes its
// row and queries whole tables; the server answers a query with the table (kIDTableQueryReply),
// an unknown table with kIDTableUnknown and a wrong password with kIDTableWrongPassword. Every
// message begins with its id byte; counts, sizes and texts read from the wire are bounded by
// the bits left and fixed limits, so a hostile reply allocates nothing beyond its own size.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/NetPeer/Peer.h"

namespace netpeer {

class BitStream;

constexpr uint8_t kIDTableUpdateRow = 81;
constexpr uint8_t kIDTableRemoveRow = 82;
constexpr uint8_t kIDTableQuery = 83;
constexpr uint8_t kIDTableQueryReply = 78;
constexpr uint8_t kIDTableUnknown = 79;
constexpr uint8_t kIDTableWrongPassword = 80;

enum TableCellType : uint8_t { kTableNumber = 0, kTableText = 1, kTableBytes = 2 };

/// Limits of what one message may carry.
constexpr uint32_t kTableColumnNameLimit = 65;
constexpr uint32_t kTableTextLimit = 4096;
constexpr uint32_t kTableBytesLimit = 4096;
constexpr uint32_t kTableMaxCells = 64;
constexpr uint32_t kTableMaxRows = 4096;

struct TableCell {
  std::string column;
  uint8_t type = kTableNumber;
  bool present = false;
  double number = 0.0;
  std::string text;
  std::vector<uint8_t> bytes;
};

struct TableRow {
  uint32_t rowID = 0;
  std::vector<TableCell> cells;
};

struct TableRowUpdate {
  uint8_t protocolVersion[3] = {0, 0, 0};
  std::string table;
  bool hasPassword = false;
  std::string password;
  uint8_t updateMode = 0;
  bool hasRowID = false;
  uint32_t rowID = 0;
  std::vector<TableCell> cells;
};

struct TableQuery {
  uint8_t protocolVersion[3] = {0, 0, 0};
  std::string table;
  bool hasPassword = false;
  std::string password;
};

struct TableRowRemoval {
  std::string table;
  bool hasPassword = false;
  std::string password;
  uint32_t rowID = 0;
};

void WriteTableRowUpdate(BitStream& stream, const TableRowUpdate& update);
bool ReadTableRowUpdate(BitStream& stream, TableRowUpdate& update);
void WriteTableQuery(BitStream& stream, const TableQuery& query);
bool ReadTableQuery(BitStream& stream, TableQuery& query);
void WriteTableRowRemoval(BitStream& stream, const TableRowRemoval& removal);
bool ReadTableRowRemoval(BitStream& stream, TableRowRemoval& removal);
/// A query reply's body after its id byte: the column count, each column's name and type, the
/// row count, then per row its id and one present bit and value per column.
void WriteTable(BitStream& stream, const std::vector<TableCell>& columns, const std::vector<TableRow>& rows);
bool ReadTable(BitStream& stream, std::vector<TableRow>& rows);

/// The client side attached to a peer: each operation sends with priority 1, reliable
/// ordered, channel 0, to one address.
class TableClient {
 public:
  void Attach(Peer* peer) { m_Peer = peer; }
  void Detach() { m_Peer = nullptr; }
  Peer* GetPeer() const { return m_Peer; }
  bool UpdateRow(const TableRowUpdate& update, const PeerAddress& address);
  bool RemoveRow(const TableRowRemoval& removal, const PeerAddress& address);
  bool QueryTable(const TableQuery& query, const PeerAddress& address);

 private:
  bool SendStream(const BitStream& stream, const PeerAddress& address);
  Peer* m_Peer = nullptr;
};

}  // namespace netpeer
