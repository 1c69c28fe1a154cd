#include "CodePage.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace kalvento {
namespace {

// Owns one iconv descriptor for the length of a conversion.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::invalid_argument("Unknown code page: " + (to == "UTF-8" ? from : to));
    }
    keepsAscii_ = KeepsAscii(to) && KeepsAscii(from);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in`; an input character that cannot be converted is replaced
  // by `replacement`. With UTF-8 input a whole character is skipped, with a
  // single-byte code page one byte.
  std::string Run(std::string_view in, std::string_view replacement, bool utf8Input) {
    std::string out;
    out.reserve(in.size() * 2);
    if (!keepsAscii_) {
      Convert(in, replacement, utf8Input, out);
      return out;
    }
    // Where the code page leaves ASCII as it is, runs of ASCII (most of an
    // export: digits, names, the padding of fixed-width columns) are copied,
    // and only the bytes from 0x80 on go through iconv. A UTF-8 character
    // beyond ASCII is all such bytes, so no run cuts one in two.
    std::size_t at = 0;
    while (at < in.size()) {
      std::size_t end = at;
      while (end < in.size() && static_cast<unsigned char>(in[end]) < 0x80) ++end;
      out.append(in.data() + at, end - at);
      at = end;
      while (end < in.size() && static_cast<unsigned char>(in[end]) >= 0x80) ++end;
      if (end > at) Convert(in.substr(at, end - at), replacement, utf8Input, out);
      at = end;
    }
    return out;
  }

 private:
  // Appends `in` converted to `out`, and leaves the descriptor in its
  // initial state (a shifting code page writes its way back there).
  void Convert(std::string_view in, std::string_view replacement, bool utf8Input, std::string& out) {
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[256];
    while (srcLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer, static_cast<size_t>(dst - buffer));
      if (rc != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip one whole UTF-8 character (or one byte) and
      // put the replacement in its place.
      size_t skip = 1;
      const auto lead = static_cast<unsigned char>(*src);
      if (utf8Input && lead >= 0xF0) skip = 4;
      else if (utf8Input && lead >= 0xE0) skip = 3;
      else if (utf8Input && lead >= 0xC0) skip = 2;
      if (skip > srcLeft) skip = srcLeft;
      for (size_t i = 1; i < skip; ++i) {
        if ((static_cast<unsigned char>(src[i]) & 0xC0) != 0x80) {
          skip = i;
          break;
        }
      }
      src += skip;
      srcLeft -= skip;
      out.append(replacement);
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
  }

  // True for the code pages known to hold ASCII unchanged in one byte a
  // character and without shifts: the Windows, DOS and ISO 8859 families and
  // UTF-8. Any other (EBCDIC, UTF-16, a shifting one) converts every byte.
  static bool KeepsAscii(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string_view family : {"CP125", "WINDOWS-125", "CP437", "CP85", "IBM437", "IBM85", "ISO-8859-",
                                          "ISO8859-", "ISO_8859-", "UTF-8", "UTF8", "ASCII", "US-ASCII"}) {
      if (std::string_view(upper).substr(0, family.size()) == family) return true;
    }
    return false;
  }

  iconv_t cd_;
  bool keepsAscii_ = false;
};

}  // namespace

std::string Utf8ToCodePage(std::string_view utf8, const std::string& codePage) {
  return Converter(codePage, "UTF-8").Run(utf8, "?", true);
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07u;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

std::string CodePageToUtf8(std::string_view bytes, const std::string& codePage) {
  return Converter("UTF-8", codePage).Run(bytes, "\xEF\xBF\xBD", false);
}

}  // namespace kalvento
