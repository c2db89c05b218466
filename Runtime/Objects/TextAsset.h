#pragma once
// A block of text or bytes shipped with the game (class 49): the script asset and the shader
// build on it, whose text part it is.

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/NamedObject.h"

class TextAsset : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS(TextAsset, NamedObject)

 public:
  TextAsset(MemoryLabel label, ObjectCreationMode mode);
  ~TextAsset() override;

  /// Replaces the content; the flag takes no part. Always true.
  virtual bool SetScript(const CoreString& text, bool flag);
  /// SetScript with the flag clear (the shader reparses its source here).
  virtual void SetScriptText(const CoreString& text);
  /// The class name of a script asset; empty for a plain text.
  virtual const char* GetScriptClassName() const;

  /// The non-virtual replacement of the content.
  void AssignScriptText(const CoreString& text) { m_Script = text; }
  const CoreString& GetScript() const { return m_Script; }
  const CoreString& GetPathName() const { return m_PathName; }
  void SetPathName(const CoreString& path) { m_PathName = path; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 protected:
  CoreString m_Script;
  CoreString m_PathName;
};
