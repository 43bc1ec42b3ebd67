// The module is built with hidden visibility; only what carries CV_EXPORT leaves it.
#pragma once

#define CV_EXPORT __attribute__((visibility("default")))
