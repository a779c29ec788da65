// SPDX-License-Identifier: Apache-2.0
// Which caller dates can be written as a PDF date (D:YYYYMMDDHHmmSS with a
// zone of "Z" or +HH'mm' / -HH'mm').
#pragma once

#include "pellucid.h"

namespace pellucid {

// True when every field fits its place: a year of four digits (0 to 9999),
// a month of 1 to 12, a day that month has (29 February in leap years of
// the Gregorian calendar only), hours 0-23, minutes and seconds 0-59, and an
// offset (in whole minutes, truncated toward zero) of less than 24 hours.
bool IsWritableDocumentDate(const DocumentDate& date);
// The same, and when it is not, notes why for the call's message, naming
// the date.
bool CheckDocumentDate(const DocumentDate& date);

}  // namespace pellucid
