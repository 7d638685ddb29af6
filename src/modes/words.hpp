// The readers of the modes' words: the words of a command line (or of a batch line) into a
// request. Each checks the shape of the words and nothing more; it computes and writes
// nothing. Each is named, with its options, by its mode's row in the table of modes
// (mode_table.cpp); every reader gets the whole command, its first word included.
#pragma once

#include <span>

#include "modes/options.hpp"
#include "modes/requests.hpp"

namespace maskery {

using Opts = std::span<const Option>;

// The original forms (inet, inet6, stf, int6, arpa6), by their own reading: a first word
// that is none of them is "`WORD' is an invalid address family.", no words the usage text.
FormRequest read_original_form(std::span<const char* const> words);
FormRequest original_form_words(const Words& words, Opts);

FormRequest arpa4_words(const Words& words, Opts);
FormRequest zones_words(const Words& words, Opts);
MergeRequest merge_words(const Words& words, Opts options);
GrepRequest grep_words(const Words& words, Opts options);
ContainsRequest contains_words(const Words& words, Opts options);
SplitRequest split_words(const Words& words, Opts options);
BatchRequest batch_words(const Words& words, Opts);
ClassRequest class_words(const Words& words, Opts);
HelpRequest help_words(const Words& words, Opts);
VersionRequest version_words(const Words& words, Opts);
DiffRequest diff_words(const Words& words, Opts options);
CountRequest count_words(const Words& words, Opts options);
CompareRequest compare_words(const Words& words, Opts options);

}  // namespace maskery
