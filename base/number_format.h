// Numbers as the program writes them: report fields, plain number texts and
// format templates. Every rendering starts from decimal_form().
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kveltar {

// One numeric field of a format template: "####.##" is {4, true, 2}.
struct FormatField {
  int integer_positions;
  bool point;
  int decimal_places;
};

// The field text of a value: format_field(123.456f, {4, true, 2}) -> " 123.46".
std::string format_field(float value, FormatField field);

// The plain number text: a sign place and the digits: 10 -> " 10", 0.5 -> " .5".
std::string number_text(float value);

// The plain number text of an integer: 27 -> " 27", -3 -> "-3".
std::string integer_text(std::int16_t value);

// The template with its fields filled in, in order; no line end.
std::string apply_format(std::string_view format_template, std::initializer_list<float> values);

}  // namespace kveltar
