#pragma once
// The one rule for every file a program writes under a name from its command line: the name ends
// in an extension the program writes, names a regular file or nothing yet, and is none of the
// files the program reads. It is checked before anything is read or written.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Empty when `out` may be written; otherwise one line naming the clash, led by `what`, the
// argument's name in the usage ("OUT.png", "MAP.png"). `extensions` are matched in any case,
// and an input is the same file as `out` when both have the same device and inode, so a hard
// or a symbolic link to an input is refused too.
std::string OutputClash(std::string_view what, const std::string& out,
                        std::initializer_list<std::string_view> extensions,
                        const std::vector<std::string>& inputs);
