// The headers nearly every test file parses: gtest, fmt and the standard library. They are
// precompiled once per build and read by every test (see the test loop in CMakeLists.txt),
// which takes a third or more off compiling a test file. Product headers stay out: they
// change with the code and each test includes its own.
#pragma once

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>
