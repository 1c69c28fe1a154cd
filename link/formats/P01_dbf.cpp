/*
 * Lays out a data packet as the bytes of a dBASE table and cuts such bytes back into comma-text
 * lines. Write settles the column layout first; the header, the descriptors and the padding of the
 * records follow from it, so the three agree. On the way back the constructor loads the file and
 * passes its bytes to Parse, where FromBytes enters directly. Parse checks the lengths stated in
 * the header against each other and against the size of the data before it cuts a record.
 */
#include "P01_dbf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "CodePage.h"
#include "CommaText.h"
#include "LinkError.h"
#include "ReplacingFile.h"
#include "Utf8Text.h"

namespace kalvento {
namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
// The name takes bytes 0 to 10 of a descriptor; the type letter follows at byte 11.
constexpr std::size_t kNameSize = 11;
constexpr unsigned char kVersionDbase3 = 0x03;
constexpr unsigned char kHeaderEnd = 0x0D;
constexpr unsigned char kFileEnd = 0x1A;
constexpr char kNotDeleted = ' ';
// Whole numbers of 16 and 32 bits are written as numeric fields of ten.
constexpr int kWholeNumberLength = 10;
// Header and record lengths are 16-bit numbers in the header.
constexpr std::size_t kMaxRecordLength = 0xFFFF;

const std::string kErrCreate = "DBF Error - create file!";
const std::string kErrHeader = "DBF Error - fixed header!";
const std::string kErrFieldRec = "DBF Error - FieldRec";
const std::string kErrHeaderEnd = "DBF Error - 0x0D";
const std::string kErrInsert = "DBF Error - insert!";
const std::string kErrFileEnd = "DBF Error - 0x1A";
const std::string kErrOpen = "DBF Error - open file!";
const std::string kErrRead = "DBF Error - read file!";
const std::string kErrClose = "DBF Error - close file!";
const std::string kAlsoCloseFailed = " i Greska prilikom zatvaranja file-a!";

// Owns one operating-system file descriptor.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // Closes now; false when the system reports that closing failed.
  bool Close() {
    // The member is cleared before the close, so the destructor does not close the same number
    // again, even when this close fails.
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
  }
  // Closes the file because of `error` and throws it, noting a failed close.
  [[noreturn]] void Abandon(const std::string& error) {
    if (!Close()) throw LinkError(error + kAlsoCloseFailed);
    throw LinkError(error);
  }

  bool WriteAll(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t written = ::write(fd_, bytes, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      bytes += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }

 private:
  int fd_;
};

// Low byte first, whatever the machine's own order: 300 (0x012C) is stored as 2C 01.
void PutU16(unsigned char* at, std::size_t value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}
void PutU32(unsigned char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}
std::size_t GetU16(std::string_view bytes, std::size_t at) {
  // Plain char may be signed; without the casts a byte such as 0xC1 would turn negative and spoil
  // the sum. The index is not checked here, so callers must know that both bytes exist.
  return static_cast<unsigned char>(bytes[at]) |
         (static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8);
}
std::uint32_t GetU32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

struct DbfColumn {
  bool numeric = false;
  std::size_t length = 0;
  int decimals = 0;
};

DbfColumn ColumnFor(const Field& field) {
  switch (field.type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::UInt16:
      return {true, kWholeNumberLength, 0};
    case FieldType::FixedFmt:
      return {true, static_cast<std::size_t>(field.width), field.decimals};
    case FieldType::String:
      return {false, static_cast<std::size_t>(field.width), 0};
    default:
      // Types without a size (dates, 64-bit whole numbers, reals) have no room.
      return {false, 0, 0};
  }
}

// The array starts zeroed, so a short name is filled up with zero bytes and unused bytes stay 0.
// The name is cut after conversion, so the limit counts code-page bytes.
std::array<unsigned char, kDescriptorSize> Descriptor(const Field& field, const DbfColumn& column,
                                                      const std::string& codePage) {
  std::array<unsigned char, kDescriptorSize> descriptor{};
  const std::string name = Utf8ToCodePage(field.name, codePage).substr(0, kNameSize);
  std::copy(name.begin(), name.end(), descriptor.begin());
  descriptor[11] = column.numeric ? 'N' : 'C';
  // A numeric column keeps its length in byte 16 and its decimals in byte 17; a character column
  // uses both bytes as one 16-bit length. Parse relies on the same split.
  if (column.numeric) {
    descriptor[16] = static_cast<unsigned char>(column.length);
    descriptor[17] = static_cast<unsigned char>(column.decimals);
  } else {
    PutU16(&descriptor[16], column.length);
  }
  return descriptor;
}

// Appends one value to a record, padded with blanks to the column's length.
void AppendValue(std::string& record, const Field& field, const DbfColumn& column, const FieldValue& value,
                 const std::string& codePage) {
  // A null value ends up as blanks, just like an empty text. The conversion comes before the
  // length check because the column is measured in code-page bytes, not UTF-8 bytes.
  std::string text = value ? Utf8ToCodePage(*value, codePage) : std::string();
  if (text.size() > column.length) {
    // Cutting a number would leave a different, plausible one: 12345 in four characters would read
    // 1234.
    if (column.numeric) {
      throw LinkError("DBF Error - field " + field.name + ": value " + *value + " longer than " +
                      std::to_string(column.length) + " characters!");
    }
    text.resize(column.length);
  }
  record += text;
  record.append(column.length - text.size(), ' ');
}

}  // namespace

void Dbf::Write(const std::string& fileName, const DataPacket& dataSet, const std::string& codePage,
                const Clock& clock) {
  const std::vector<Field>& fields = dataSet.Fields();
  if (fields.size() > kMaxDbfFields) throw LinkError("DBF Error - more than 100 fields!");
  std::vector<DbfColumn> columns;
  // Starts at 1 for the deletion flag in front of each record. Widths 20, 1, 40, 10 and 10 give
  // 82.
  std::size_t recordLength = 1;
  for (const Field& field : fields) {
    columns.push_back(ColumnFor(field));
    recordLength += columns.back().length;
  }
  if (recordLength > kMaxRecordLength) throw LinkError("DBF Error - record longer than 65535 bytes!");

  // A new file renamed over the name at the end: never written through a
  // link placed under the name, and never seen half-written. A failure on
  // the way removes it and leaves the name as it was.
  std::optional<ReplacingFile> file;
  try {
    file.emplace(fileName);
  } catch (const std::system_error&) {
    throw LinkError(kErrCreate);
  }
  // Turns a system error into the operator's text for the step that failed; leaving this way skips
  // Commit.
  const auto write = [&file](const void* data, std::size_t size, const std::string& error) {
    try {
      file->Write(std::string_view(static_cast<const char*>(data), size));
    } catch (const std::system_error&) {
      throw LinkError(error);
    }
  };

  const LocalTime today = clock.Now();
  std::array<unsigned char, kHeaderSize> header{};
  header[0] = kVersionDbase3;
  // The year is stored as one byte counted from 1900, so 2025 becomes 125.
  header[1] = static_cast<unsigned char>((today.year - 1900) & 0xFF);
  header[2] = static_cast<unsigned char>(today.month);
  header[3] = static_cast<unsigned char>(today.day);
  // The count stays 0 until the records are written; the real number is put in by the second
  // header write below.
  PutU32(&header[4], 0);
  // Five fields give 32 x 5 + 32 + 1 = 193, which is also the offset of the first record.
  PutU16(&header[8], kHeaderSize * fields.size() + kHeaderSize + 1);
  PutU16(&header[10], recordLength);
  write(header.data(), header.size(), kErrHeader);

  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto descriptor = Descriptor(fields[i], columns[i], codePage);
    write(descriptor.data(), descriptor.size(), kErrFieldRec);
  }
  write(&kHeaderEnd, 1, kErrHeaderEnd);

  std::string record;
  for (std::size_t row = 0; row < dataSet.RowCount(); ++row) {
    record.assign(1, kNotDeleted);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      AppendValue(record, fields[i], columns[i], dataSet.Value(row, i), codePage);
    }
    write(record.data(), record.size(), kErrInsert);
  }

  PutU32(&header[4], static_cast<std::uint32_t>(dataSet.RowCount()));
  if (::lseek(file->Fd(), 0, SEEK_SET) != 0) throw LinkError(kErrHeader);
  write(header.data(), header.size(), kErrHeader);
  // After the header is rewritten the position is byte 32; without this seek the end mark would
  // overwrite the first descriptor.
  if (::lseek(file->Fd(), 0, SEEK_END) < 0) throw LinkError(kErrFileEnd);
  write(&kFileEnd, 1, kErrFileEnd);
  try {
    file->Commit();
  } catch (const std::system_error&) {
    throw LinkError(kErrClose);
  }
}

Dbf::Dbf(const std::string& fileName, const std::string& codePage) {
  FileHandle file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) throw LinkError(kErrOpen);
  struct stat status {};
  // The checks go through the open descriptor, so they concern the very file that is read below,
  // even if the name is given to another one meanwhile.
  if (::fstat(file.Fd(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uintmax_t>(status.st_size) > kMaxIncomingFileBytes) {
    file.Abandon(kErrRead);
  }
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(file.Fd(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 here means the file became shorter after its size was taken. Failing keeps the
    // zero bytes left in the buffer from being parsed as data.
    if (got <= 0) file.Abandon(kErrRead);
    done += static_cast<std::size_t>(got);
  }
  if (!file.Close()) throw LinkError(kErrClose);
  Parse(bytes, codePage);
}

Dbf Dbf::FromBytes(std::string_view bytes, const std::string& codePage) {
  Dbf dbf;
  dbf.Parse(bytes, codePage);
  return dbf;
}

void Dbf::Parse(std::string_view bytes, const std::string& codePage) {
  // Makes the fixed offsets read just below lie inside the data.
  if (bytes.size() < kHeaderSize) throw LinkError(kErrRead);
  const std::uint32_t recordCount = GetU32(bytes, 4);
  const std::size_t headerLength = GetU16(bytes, 8);
  const std::size_t recordLength = GetU16(bytes, 10);

  // Only the layout this class writes is understood: descriptors directly
  // followed by the terminator. Anything else would make the fields below
  // land on the wrong bytes.
  if (headerLength < kHeaderSize + 1 || (headerLength - kHeaderSize - 1) % kDescriptorSize != 0) {
    throw LinkError(kErrRead);
  }
  const std::size_t fieldCount = (headerLength - kHeaderSize - 1) / kDescriptorSize;
  // The size test stands before the look at the terminator, since that byte exists only if the
  // whole header is present.
  if (fieldCount > kMaxDbfFields || recordCount > kMaxIncomingRecords || bytes.size() < headerLength ||
      static_cast<unsigned char>(bytes[headerLength - 1]) != kHeaderEnd) {
    throw LinkError(kErrRead);
  }

  std::vector<std::size_t> widths;
  std::size_t widthSum = 1;
  for (std::size_t i = 0; i < fieldCount; ++i) {
    const std::size_t at = kHeaderSize + i * kDescriptorSize;
    // Reading two bytes for a numeric column would take its decimals for the high byte: length 10
    // with 2 decimals would come out as 522.
    const bool numeric = bytes[at + 11] == 'N';
    widths.push_back(numeric ? static_cast<unsigned char>(bytes[at + 16]) : GetU16(bytes, at + 16));
    widthSum += widths.back();
  }
  if (widthSum != recordLength) throw LinkError(kErrRead);
  // Multiplied in 64 bits so the product cannot wrap where size_t is narrower. The subtraction
  // below cannot wrap either, as the header is known to fit. Bytes left over after the records,
  // such as the end mark, are accepted.
  const std::uint64_t recordBytes = static_cast<std::uint64_t>(recordCount) * recordLength;
  if (recordBytes > bytes.size() - headerLength) throw LinkError(kErrRead);

  std::vector<std::string> lines;
  lines.reserve(recordCount);
  std::vector<std::string> values;
  for (std::uint32_t r = 0; r < recordCount; ++r) {
    std::string_view record = bytes.substr(headerLength + static_cast<std::size_t>(r) * recordLength, recordLength);
    // A zero byte ends the record early: the field it stands in keeps what precedes it, and the
    // fields after it come out empty.
    record = record.substr(0, record.find('\0'));
    values.clear();
    std::size_t position = 1;  // after the deletion flag, which is not interpreted
    for (const std::size_t width : widths) {
      // A record shortened above may end before this field, and substr throws when the start lies
      // past the end. A field that is partly there is clipped to what remains.
      const std::string_view piece = position < record.size() ? record.substr(position, width) : std::string_view{};
      values.push_back(CodePageToUtf8(TrimBlanksAndControls(piece), codePage));
      position += width;
    }
    lines.push_back(WriteCommaText(values));
  }
  // Set last, so a failure in the loop leaves the object's members unchanged.
  recordCount_ = recordCount;
  lines_ = std::move(lines);
}

}  // namespace kalvento
