/*
 * Turns each widget event a component receives into one line of text, so a test can compare the
 * whole sequence as a string. The handlers format their arguments and pass through Write, which
 * appends to eventLog in call order. A click can also send a further notification to the same
 * object from inside its own handler.
 */
#include "tests/Game/Toolkits/Widgets/InputTestClasses.h"

#include <string>

#include "Game/Toolkits/Widgets/Input/UICamera.h"

namespace WidgetToolkitTests {
namespace VE = VeltoEngine;

namespace {
std::string RecorderName(VE::GameObject* object) {
  return VE::Present(object) ? RuntimeApi::StringToUTF8(object->get_name()) : std::string("none");
}
// Prints at most six decimals, without trailing zeros: 2.5 goes from "2.500000" to "2.5", and 10
// from "10.000000" through "10." to "10". The decimal point stops the trimming before it reaches
// the zeros of the whole part.
std::string RecorderFloat(float value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}
}  // namespace

void EventRecorder::Write(const std::string& line) {
  // A null log counts as empty, so the first event needs no setup.
  std::string all = eventLog ? RuntimeApi::StringToUTF8(eventLog) : std::string();
  all += line + " to " + RecorderName(get_gameObject()) + "\n";
  eventLog = MakeManagedString(all);
}

void EventRecorder::OnPress(bool pressed) { Write(std::string("OnPress(") + (pressed ? "true" : "false") + ")"); }
void EventRecorder::OnSelect(bool isSelected) {
  Write(std::string("OnSelect(") + (isSelected ? "true" : "false") + ")");
}
void EventRecorder::OnHover(bool isHovered) { Write(std::string("OnHover(") + (isHovered ? "true" : "false") + ")"); }
void EventRecorder::OnClick() {
  Write("OnClick");
  // The click is logged first, so its line precedes those of events raised during Resend.
  if (resendDepth > 0) Resend();
}
void EventRecorder::OnDoubleClick() { Write("OnDoubleClick"); }
void EventRecorder::OnLongPress() { Write("OnLongPress"); }
void EventRecorder::OnDragStart() { Write("OnDragStart"); }
void EventRecorder::OnDragEnd() { Write("OnDragEnd"); }
void EventRecorder::OnDrag(VE::Vector2 delta) {
  Write("OnDrag(" + RecorderFloat(delta.x) + ", " + RecorderFloat(delta.y) + ")");
}
void EventRecorder::OnDragOver(VE::GameObject* dragged) { Write("OnDragOver(" + RecorderName(dragged) + ")"); }
void EventRecorder::OnDragOut(VE::GameObject* dragged) { Write("OnDragOut(" + RecorderName(dragged) + ")"); }
void EventRecorder::OnDrop(VE::GameObject* dragged) { Write("OnDrop(" + RecorderName(dragged) + ")"); }
void EventRecorder::OnNavigate(int32_t key) { Write("OnNavigate(" + std::to_string(key) + ")"); }
void EventRecorder::OnKey(int32_t key) { Write("OnKey(" + std::to_string(key) + ")"); }
void EventRecorder::Resend() {
  // Counted before Notify, so handlers run inside that call already see the new total.
  ++resends;
  Tarq::UICamera::Notify(get_gameObject(), MakeManagedString("Resend"), nullptr);
}

}  // namespace WidgetToolkitTests
