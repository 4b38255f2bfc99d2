// GoogleTest, built from its sources with the project's compiler.
#pragma once

#include <gtest/gtest.h>
