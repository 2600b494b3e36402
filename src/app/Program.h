#pragma once

#include <functional>

namespace bv {

// Ending the program: Exit, the File menu's Exit and a failed start-up probe end it at once, without any
// window's closing steps. Settings already written are kept.
class Program {
public:
    static void end(int exitCode = 0);
    static bool endRequested();
    static int exitCode();
    // Tests replace the ending with their own record of it.
    static void setEndHandler(std::function<void(int)> handler);
    static void resetEnd();
};

} // namespace bv
