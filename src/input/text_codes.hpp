// The plain text of drawing texts: MTEXT formatting codes and the %% codes of TEXT and MTEXT
// taken out, so that the name and thickness rules read what the drawing shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sheetnest {

// The lines an MTEXT value shows: formatting codes with arguments (\A1; \H2.5x; \fArial|b0;
// \C1; \c...; \Q; \T; \W; \p...;) and switches (\L \l \O \o \K \k) taken out, braces of groups
// dropped, stacked fractions (\S1/2;) as "1/2", \~ a blank, \\ \{ \} the characters themselves,
// \U+XXXX the character; \P (and \X) end a line. %% codes as plainTextCodes().
std::vector<std::string> mtextLines(std::string_view value);

// A TEXT value with its %% codes taken out: %%u %%o %%k (switches) dropped, %%d %%p %%c as the
// degree, plus-minus and diameter signs (UTF-8), %%% a percent sign, %%nnn the character nnn.
std::string plainTextCodes(std::string_view value);

}  // namespace sheetnest
