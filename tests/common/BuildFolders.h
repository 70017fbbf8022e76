#pragma once

// The tests' folders and programs by their place in the source tree or in the build folder.
// The build gives each test program macros such as QUILLORA_TEST_DATA and
// QUILLORA_TEST_OUTPUT as calls of these functions with a path relative to the tree or the
// build: the compiled sources then name no absolute path, so that a clone at another path
// compiles to the same objects (and the compiler cache hits). The absolute folders of this
// build come from a file the build writes (BuildFoldersOfThisBuild.cpp).

namespace quillora_build_folders {

// The absolute path of `relative` under the top of the source tree ("" is the top itself).
// The text stays valid for the life of the process.
const char* Source(const char* relative);

// The absolute path of `relative` under the top of the build folder.
const char* Build(const char* relative);

}  // namespace quillora_build_folders
