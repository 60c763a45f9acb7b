// A program's bash completion, written from its option table, so that every
// option a table gains (and every choice of a row) is completed without
// anyone touching the completion.
#pragma once

#include <span>
#include <string>

#include "main/option_table.h"

namespace completions {

// The completion script for `program` as bash-completion loads it from its
// completions folder (share/bash-completion/completions/<program>): every
// option and alias of `table` (those that take a value with their '=' and no
// space after it), and after "--name=" the row's value: its choices for a
// Choice row, folder names or file and folder names as its `completes` says
// (files ending in its `pathSuffix` only, when it has one), nothing else.
// The script quotes nothing, so false with `error` (and no script) when the
// program's name, an option's name or alias, a choice or a suffix holds
// anything but letters, digits and "-._+", or a suffix does not start with
// ".".
bool BashCompletion(const std::string& program, std::span<const options::Option> table, std::string& script,
                    std::string& error);

}  // namespace completions
