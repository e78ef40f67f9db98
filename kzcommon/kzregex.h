// Whole-text regular-expression matching that never throws:
//
//   boost::smatch results;
//   if (kz_regex_match(name, results, expression)) { ... }
//
// A matcher that gives up (an expression too complex for the text) is logged
// as a warning and counts as no match.
#pragma once

#include <boost/regex.hpp>

#include <string>

// True when the whole text matches, not merely a part of it.
bool kz_regex_match(const std::string& text, boost::smatch& results, const boost::regex& regex);
