#pragma once
// What the main window's root view shows.

namespace murvane {

enum class FirstRunRoute { loading, welcome, permissions, home };

} // namespace murvane
