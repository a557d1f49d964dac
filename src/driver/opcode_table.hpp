#pragma once
// The single table that drives the request decoder: for every opcode, escape
// id and GDP id, how many INTIN words it takes and the device entry that
// answers it.

#include <cstdint>

#include "base/request.hpp"
#include "base/vdi_functions.hpp"
#include "driver/input_devices.hpp"
#include "driver/workstation.hpp"

namespace vel::driver {

class AlphaScreen;

struct Devices {
  Workstation& screen;
  AlphaScreen& alpha;
  InputDevices& input;
};

using Handler = void (*)(Devices&, const Request&, Reply&);

// intin_words: a fixed count, or kWordsFromContrl3 for the functions whose
// INTIN length travels in CONTRL word 3.
inline constexpr int kWordsFromContrl3 = -1;

// A row is written with its name (a Function, an Escape or a Gdp) and keeps
// the word that name travels as.
struct FunctionRow {
  template <typename Name>
  constexpr FunctionRow(Name name, int words, Handler answer) : id(word(name)), intin_words(words), handler(answer) {}

  int16_t id;
  int intin_words;
  Handler handler;
};

// The row for an opcode and, for opcodes 5 and 11, its escape or GDP id. An
// unknown function gets a row that takes no words and answers nothing.
const FunctionRow& find_function(int16_t opcode, int16_t sub);

}  // namespace vel::driver
