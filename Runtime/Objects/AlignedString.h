#pragma once
// A text serialized as "string" whose characters are followed by padding to a multiple of 4
// bytes: the form of names and of string elements inside arrays, where a padding step after
// the enclosing field would come too late.

#include "Runtime/Core/Strings/CommonString.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Serialization/TransferFlags.h"

struct AlignedString {
  CoreString text;

  AlignedString() = default;
  explicit AlignedString(const char* value) : text(value) {}

  static const char* GetTypeString() { return CommonString::string; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.TransferSTLStyleArray(text, kMetaReferenceField);
    transfer.Align();
  }
};
