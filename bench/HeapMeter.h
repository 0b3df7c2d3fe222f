#pragma once

#include <cstddef>

// Counts the bytes held through operator new in the benchmark program (every
// allocation of our code and of TinyXML), so a benchmark can report the peak
// memory one operation needs. Linking any function below replaces the
// program's operator new and delete.
namespace benchsupport {

std::size_t HeapBytesInUse();

// Marks the start of an operation: the peak starts again from what is held now.
void ResetHeapPeak();

// The most bytes held at any moment since ResetHeapPeak.
std::size_t HeapPeakBytes();

}  // namespace benchsupport
