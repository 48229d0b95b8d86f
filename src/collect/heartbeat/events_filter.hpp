// Masks personal data in a rendered event before anything is taken from it.
#pragma once

#include <string>

#include "core/result.hpp"

namespace kestrune {

// Replaces, in this order, every domain or local account SID
// ("S-1-5-21-REDACTED"), every user name in a profile path
// ("C:\Users\REDACTED"), every IPv4 address ("XXX.XXX.XXX.XXX") and every
// user:password pair written in a URL ("//REDACTED:REDACTED@"). Fails only
// when the patterns cannot be built ("Invalid PII Regex patterns").
Result<std::string> mask_personal_data(std::string document);

}  // namespace kestrune
