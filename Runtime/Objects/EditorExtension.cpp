/*
 * Passes just the memory label on to Object; the creation mode is accepted but unused.
 */
#include "Runtime/Objects/EditorExtension.h"

#include "Runtime/Objects/ClassRegistry.h"

EditorExtension::EditorExtension(MemoryLabel label, ObjectCreationMode) : Object(label) {}
EditorExtension::~EditorExtension() = default;

VELTO_IMPLEMENT_OBJECT_CLASS(EditorExtension, nullptr, nullptr, nullptr)
