#pragma once

#include <string_view>

// The text of a file of scripts/ compiled into the library ("company_schema.txt"); empty when there
// is no such file.
std::string_view embeddedScript(std::string_view name);
