#pragma once

#include <QIcon>

namespace bv {

// The program's icon, drawn at every size it is asked for: a green card with a white "B".
QIcon programIcon();

} // namespace bv
