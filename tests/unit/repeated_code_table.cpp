// Compiled by the tests only, never linked: a command table with a code in two rows must not
// compile, and the same table without the second row must.
#include "app/dispatch.h"

namespace {

HandlerResult ignore(HWND window, std::int32_t argument) {
    (void)window, (void)argument;
    return notHandled();
}

constexpr CommandRow ROWS[] = {
    {SB_LINEUP, ignore, 1},
    {SB_LINEDOWN, ignore, 2},
#ifdef REPEATED
    {SB_LINEUP, ignore, 3},
#endif
};

constexpr auto TABLE = makeTable(ROWS);
static_assert(TABLE.codes[0] == SB_LINEUP);

} // namespace
