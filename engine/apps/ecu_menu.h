#pragma once

// The ECU-reprogramming menu request of the viewer (command 518): the text
// "<folder> <menu id>", where the folder is a package folder inside the
// reprogramming store (<appDir>/reprogram) and the menu id a decimal number.
// The command parser checks it before posting, and the command queue checks
// it again before the ECU update application starts, so no text from the
// link can make the engine write its menu log outside the store.

#include <cstddef>
#include <string>

// The reprogramming store as a device path (<appDir>/reprogram on the device,
// /home/orva/reprogram elsewhere; the engine's file layer maps it).
std::string EcuMenu_reprogramRoot();

// Splits text (length bytes, no terminator needed) at its last blank: the
// part before it is the folder, the decimal number after it the menu id.
// The folder may be given relative to the store or as an absolute path
// inside it (on this machine or as a device path); it must name a folder
// below the store ("..", "." and empty names are refused) and fit the
// engine's 256-byte folder field. On success *folder is the folder as a
// device path. False (with a reason in *error) for
// anything else.
bool EcuMenu_parse(const char* text, size_t length, std::string* folder, int* menuId, std::string* error);
