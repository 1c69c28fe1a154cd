#include "CodePage.h"

#include <iconv.h>

#include <cerrno>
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
        if ((static_cast<unsigned char>(src[i]) & 0xC0) != 0x80) { skip = i; break; }
      }
      src += skip;
      srcLeft -= skip;
      out.append(replacement);
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string Utf8ToCodePage(std::string_view utf8, const std::string& codePage) {
  return Converter(codePage, "UTF-8").Run(utf8, "?", true);
}

std::string CodePageToUtf8(std::string_view bytes, const std::string& codePage) {
  return Converter("UTF-8", codePage).Run(bytes, "\xEF\xBF\xBD", false);
}

}  // namespace kalvento
