// SPDX-License-Identifier: Apache-2.0
#include "option_parser.h"

#include <getopt.h>

#include <cstring>

namespace pellucid_tool {

// Builds getopt_long's letter string and long-option table from a command's specs, makes one scan,
// and turns each answer back into the caller's own id, with the leftover words as operands. The
// scan's state lives in getopt's globals, so two scans must not run at the same time. On false,
// *parsed may already hold the options seen before the bad one. The password check needs no parse:
// it looks at the raw arguments by itself.
bool ParseOptions(const std::string& command, const Args& args, const std::vector<OptionSpec>& specs,
                  ParsedOptions* parsed) {
    *parsed = ParsedOptions{};
    const std::string see = " (see 'pellucid " + command + " --help')";
    // getopt_long reorders the vector it is given: a copy of the arguments,
    // with the command's name in the place of the program's.
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.push_back("pellucid " + command);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    // These pointers lead into the strings of words, so words must not change its size from here
    // on. The closing null is not counted in argc.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    std::string letters = ":";  // a missing value answers ':'
    std::vector<option> table;
    table.reserve(specs.size() + 1);
    for (size_t i = 0; i < specs.size(); ++i) {
        const OptionSpec& s = specs[i];
        const int has = s.value == OptionValue::kNone       ? no_argument
                        : s.value == OptionValue::kRequired ? required_argument
                                                            : optional_argument;
        // Each option answers 256 + its place in the table, or its letter.
        table.push_back(option{s.name, has, nullptr, s.letter != 0 ? s.letter : 256 + static_cast<int>(i)});
        // Codes from 256 up cannot clash with a letter. For the specs of 'order', "count" is entry
        // 0 without a letter and answers 256, while "quiet" and "help" answer 'q' and 'h', which
        // makes letters ":qh". A required value would add one colon after its letter, an optional
        // one two.
        if (s.letter != 0) {
            letters += s.letter;
            if (s.value == OptionValue::kRequired) letters += ':';
            if (s.value == OptionValue::kOptional) letters += "::";
        }
    }
    table.push_back(option{nullptr, 0, nullptr, 0});

    // The way back from a code to its spec: 257 is specs[1], a smaller code is looked up as a
    // letter. The test for letter 0 matters because optopt is 0 after an unknown long name, which
    // would otherwise match the first spec without a letter.
    const auto spec_of = [&](int code) -> const OptionSpec* {
        if (code >= 256 && code < 256 + static_cast<int>(specs.size())) return &specs[static_cast<size_t>(code - 256)];
        for (const OptionSpec& s : specs)
            if (s.letter != 0 && s.letter == code) return &s;
        return nullptr;
    };
    // Complaints show the long name even when the letter was typed; a code without a spec is shown
    // as its character.
    const auto shown = [&](int code) {
        const OptionSpec* s = spec_of(code);
        return s != nullptr ? std::string("--") + s->name : std::string(1, static_cast<char>(code));
    };

    opterr = 0;
    optind = 0;  // a fresh scan (GNU and mingw-w64 both start over at 0)
    const int argc = static_cast<int>(words.size());
    for (;;) {
        const int code = getopt_long(argc, argv.data(), letters.c_str(), table.data(), nullptr);
        if (code == -1) break;
        if (code == ':') {
            Complain(shown(optopt) + " needs a value" + see);
            return false;
        }
        if (code == '?') {
            // After a bad long option optind already stands one past it, so the word before optind
            // is the one to quote.
            const std::string word = optind >= 1 && optind <= argc ? argv[static_cast<size_t>(optind - 1)] : "";
            const size_t equals = word.find('=');
            const OptionSpec* s = spec_of(optopt);
            // For "--quiet=1" getopt_long puts the option's own code in optopt, so a known spec
            // together with '=' means an unwanted value, not an unknown name.
            if (s != nullptr && s->value == OptionValue::kNone && equals != std::string::npos) {
                Complain(std::string("--") + s->name + " takes no value" + see);
            } else if (optopt != 0 && word.rfind("--", 0) != 0) {
                Complain("unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'" + see);
            } else {
                // Only the name is repeated: "--colour=red" is reported as "--colour". A beginning
                // shared by several long names ends here too.
                Complain("unknown option '" + word.substr(0, equals) + "'" + see);
            }
            return false;
        }
        const OptionSpec* s = spec_of(code);
        if (s == nullptr) return false;
        OptionSeen seen;
        seen.id = s->id;
        // has_value tells an empty value, as in "--name=", from no value at all.
        if (optarg != nullptr) {
            seen.has_value = true;
            seen.value = optarg;
        }
        parsed->options.push_back(std::move(seen));
    }
    for (int i = optind; i < argc; ++i) parsed->operands.emplace_back(argv[static_cast<size_t>(i)]);
    return true;
}

bool RefuseCommandLinePasswords(const Args& args) {
    for (const std::string& a : args) {
        if (a == "--") break;
        const std::string name = a.substr(0, a.find('='));
        const bool allowed = name == "--password-file" || name == "--password-stdin";
        // The broad "--pass" test also catches shortened names such as "--passw=x", which
        // getopt_long might accept. Cutting at '=' lets "--password-file=FILE" through, but it
        // would also let "--password-stdin=x" through, hence the last test.
        if ((a.rfind("--pass", 0) == 0 && !allowed) || a == "-p" || (a.rfind("--password-stdin=", 0) == 0)) {
            Complain(
                "passwords are never taken from the command line, where other users and the shell history "
                "can see them; give it at the prompt, with --password-file FILE or with --password-stdin");
            return false;
        }
    }
    return true;
}

}  // namespace pellucid_tool
