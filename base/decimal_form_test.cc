// Tests of the decimal form: halfway cases, carries, zero, negative values.
#include "base/decimal_form.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace kveltar {
namespace {

TEST(DecimalForm, StoredDigitsRoundedToSixteen) {
  const struct {
    float value;
    DecimalForm form;
  } cases[] = {
      {0.0f, {"", 0, false}},
      {-0.0f, {"", 0, false}},
      {1.0f, {"1", 1, false}},
      {-5.5f, {"55", 1, true}},
      {0.125f, {"125", 0, false}},
      {1e10f, {"1", 11, false}},
      {16777216.0f, {"16777216", 8, false}},
      // 123.45600128173828: the 17th digit 8 carries into the 16th.
      {123.456f, {"1234560012817383", 3, false}},
      // 0.0500000007450580596...: point -1.
      {0.05f, {"5000000074505806", -1, false}},
      // 2.67499995231628...: the stored value lies below the typed one.
      {2.675f, {"2674999952316284", 1, false}},
      // 2^-23 = 1.1920928955078125e-07 has exactly 17 digits, the last a 5:
      // half away from zero rounds it up.
      {0x1p-23f, {"1192092895507813", -6, false}},
      // 340282346638528859811704183484516925440.
      {FLT_MAX, {"3402823466385289", 39, false}},
      {-FLT_MAX, {"3402823466385289", 39, true}},
      // 2^-149 = 1.40129846432481707...e-45, 105 digits in full.
      {FLT_TRUE_MIN, {"1401298464324817", -44, false}},
      // 2^-126 = 1.17549435082228750796...e-38.
      {FLT_MIN, {"1175494350822288", -37, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(decimal_form(c.value), c.form) << c.value;
}

TEST(DecimalForm, RoundingHalfAwayFromZero) {
  const struct {
    DecimalForm form;
    int k;
    DecimalForm result;
  } cases[] = {
      {{"125", 0, false}, 2, {"13", 0, false}},
      {{"125", 0, true}, 2, {"13", 0, true}},
      {{"124", 0, false}, 2, {"12", 0, false}},
      {{"2674999952316284", 1, false}, 3, {"267", 1, false}},
      {{"1204", 4, false}, 3, {"12", 4, false}},  // 1200: trailing zero removed
      {{"1296", 4, false}, 3, {"13", 4, false}},  // carry leaves a zero behind
      {{"9995", 4, false}, 3, {"1", 5, false}},   // carry through every digit
      {{"99999999", 3, false}, 7, {"1", 4, false}},
      {{"5", -2, false}, 0, {"1", -1, false}},    // k 0, first dropped digit 5
      {{"4999", -2, false}, 0, {"", 0, false}},   // k 0, rounds to zero
      {{"4999", -2, true}, 0, {"", 0, true}},     // the sign stays
      {{"9", -2, false}, -1, {"", 0, false}},     // below half of any place
      {{"125", 0, false}, 3, {"125", 0, false}},  // k reaches the length
      {{"125", 0, false}, 16, {"125", 0, false}},
      {{"", 0, false}, 0, {"", 0, false}},  // zero stays zero
      {{"", 0, false}, 5, {"", 0, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rounded(c.form, c.k), c.result) << c.form.digits << " to " << c.k;
  }
}

}  // namespace
}  // namespace kveltar
