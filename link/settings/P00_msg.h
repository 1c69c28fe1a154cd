// Msg: the link's catalogue of numbered messages, in Serbian and English.
//
// Numbers 0 to 99; the filled entries cover the start-up checks, the printer
// and the receipt rules, every other number is empty text. Texts are UTF-8.
// The language is "SRB" until the start-up sequence sets it from LINK.INI.
// One catalogue per process, owned by the application context. Reading is
// safe from any thread; SetLanguage is not.
#pragma once

#include <string>

namespace kalvento {

class Msg {
 public:
  static constexpr int kCount = 100;

  // Catalogue text n in the current language. English only when the language
  // is exactly "ENG" (letter case counts) and the English entry is not empty;
  // otherwise Serbian. Empty text for a number outside 0..99.
  std::string GetMsg(int n) const;

  // Serbian / English text n as stored; empty outside 0..99.
  static std::string Serbian(int n);
  static std::string English(int n);

  // Takes the value as written in LINK.INI; nothing is normalised here.
  void SetLanguage(std::string language) { language_ = std::move(language); }
  const std::string& Language() const { return language_; }

 private:
  std::string language_ = "SRB";
};

}  // namespace kalvento
