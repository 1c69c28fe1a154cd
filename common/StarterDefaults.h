// StarterDefaults: what STARTER.INI holds when the launcher creates it.
//
// One description for every program that writes the file from nothing: the
// launcher's settings object and the build step that makes the default
// settings files the installer copies. Button n (1 to 9) gets
// [Titles] Title<n> = kStarterTitles[n - 1] and
// [Programs] Program<n> = kStarterPrograms[n - 1]; an empty program means the
// button does nothing. The programs are Linux file names in the Run folder.
#pragma once

#include <array>
#include <string_view>

namespace kalvento {

inline constexpr int kStarterButtons = 9;

inline constexpr std::array<std::string_view, kStarterButtons> kStarterTitles = {
    "Startuj LINK", "Startuj KASU", "Startuj STORE", "", "", "", "", "", ""};

inline constexpr std::array<std::string_view, kStarterButtons> kStarterPrograms = {
    "Brovinta", "Tesorina", "Skladorix", "", "", "", "", "", ""};

}  // namespace kalvento
