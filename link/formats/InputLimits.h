// The limits the link's file readers and writers hold input to, in one place.
//
// Every file that enters the link comes from another program and may be
// damaged or hostile; these bounds keep a reader from allocating without
// limit or a writer from producing unbounded output. Each says why it is
// where it is; a file beyond one is refused with the reader's error text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalvento {

// Incoming receipt, article, text and command files (CSV, TXT, DBF, XML).
// A receipt is at most 250 sale lines plus a few keyword lines (well under
// 100 KB in any format) and an article list holds what fits in the printer's
// article memory, a few thousand lines; a larger file is taken as damaged.
inline constexpr std::uintmax_t kMaxIncomingFileBytes = 16u * 1024u * 1024u;
inline constexpr std::size_t kMaxIncomingRecords = 100000;

// Values of an incoming data packet (rows x fields, nulls included): a null
// value takes no byte in the XML but a slot in memory, so a small file of
// many fields and empty rows must be stopped by this count, not by its
// size. The kinds have at most five fields; ten per record leaves room for
// a producer's extra columns (which the conversion then refuses by name).
inline constexpr std::size_t kMaxIncomingCells = 10 * kMaxIncomingRecords;

// Data packets the link reads back (its own XML exports before conversion).
// A shop's busiest day exports well under 100 MB: some 300 000 sale rows of
// fifteen columns; a whole period of cancelled lines stays far below the
// row and value counts too.
inline constexpr std::uintmax_t kMaxDataFileBytes = 256u * 1024u * 1024u;
inline constexpr std::size_t kMaxDataRows = 4'000'000;
inline constexpr std::size_t kMaxDataCells = 16'000'000;

// What one reading of a data packet may hold; the reader checks every bound
// while it reads, before it allocates what a bound would refuse.
struct PacketLimits {
  std::uintmax_t bytes;
  std::size_t rows;
  std::size_t cells;  // rows x fields
};
// Files from other programs (incoming ".xml", every ".mlx" request).
inline constexpr PacketLimits kIncomingPacketLimits{kMaxIncomingFileBytes, kMaxIncomingRecords, kMaxIncomingCells};
// The link's own exports read back.
inline constexpr PacketLimits kDataPacketLimits{kMaxDataFileBytes, kMaxDataRows, kMaxDataCells};

// Columns of a data packet: the widest table the link exports has about 30
// columns; a packet declaring more than this is taken as damaged.
inline constexpr std::size_t kMaxPacketFields = 1000;
// A dBASE character field holds at most 65535 characters; nothing the link
// exchanges is wider, and a fixed-width export pads every text to its width.
inline constexpr int kMaxStringWidth = 65535;
// Firebird's widest exact numeric has 18 digits.
inline constexpr int kMaxFixedPrecision = 18;

// dBASE files of the link have at most 100 fields, in both directions.
inline constexpr std::size_t kMaxDbfFields = 100;

}  // namespace kalvento
