#!/usr/bin/env python3
"""The managed-class generator: what a description produces, and each drift a hand-kept
reflection record allowed failing the build with a clear message.

Sections: running the generator; generated code; constructors; nested classes and generic methods;
attribute arguments; generic instances; wrapped descriptions; drift fails the build; compile-time
checks; the groups ctest runs side by side.
"""
import atexit
import contextlib
import io
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import traceback
import types
import unittest


# --- running the generator ------------------------------------------------------------------------

REPO = pathlib.Path(__file__).resolve().parents[2]
GENERATOR = REPO / "tools" / "generate_managed_classes.py"
sys.path.insert(0, str(REPO / "tools"))
from line_wrap import LIMIT  # noqa: E402  the sources' line length
import generate_managed_classes  # noqa: E402
# The compiler of the build (for the checks that generated code makes at compile time).
CXX = os.environ.get("VELTO_CXX", "g++")

BASE = """\
extern class System.Object = ManagedObject block
  virtual bool Equals(object obj)
  protected virtual void Finalize()
  virtual int GetHashCode()
  virtual string ToString()
end
extern class System.ValueType = System::ValueType
extern class System.Attribute = System::Attribute
extern interface System.IDisposable = System::IDisposable block
  void Dispose()
end
extern interface System.Collections.IEnumerator = System::Collections::IEnumerator block
  bool MoveNext()
  object get_Current()
  void Reset()
end
"""

PRELUDE = 'image "Game.dll"\nnamespace Game\nimport "Base.managed"\n'


class Generated:
    def __init__(self, result, out):
        self.returncode, self.stderr, self.out = result.returncode, result.stderr, out

    def header(self, name="Game"):
        return (self.out / f"{name}.h").read_text()

    def source(self, name="Game", unit=""):
        return (self.out / f"{name}.managed{unit}.cpp").read_text()


def generate(text, extra=None, others=None, without_generic_halves=False):
    """Runs the generator over one description (plus other files) in a scratch tree; `others`
    are descriptions of other libraries, named to the generator as such."""
    root = pathlib.Path(tempfile.mkdtemp())
    atexit.register(shutil.rmtree, root, True)
    (root / "Base.managed").write_text(BASE)
    for name, body in (extra or {}).items():
        (root / name).write_text(textwrap.dedent(body))
    for name, body in (others or {}).items():
        (root / name).write_text(textwrap.dedent(body))
    (root / "Game.managed").write_text(PRELUDE + textwrap.dedent(text))
    out = root / "out"
    files = [str(root / "Game.managed")] + [str(root / n) for n in (extra or {}) if n.endswith(".managed")]
    if others:
        files += ["--others"] + [str(root / n) for n in others]
    halves = ["--without-generic-halves", files[0]] if without_generic_halves else []
    return Generated(run_generator(["--root", str(root), "--out", str(out)] + halves + files), out)


def run_generator(argv):
    """The generator's main over the arguments as its program runs it, but in this process (the
    cases run it hundreds of times): its exit status and what it wrote to the error output, a
    traceback included."""
    errors = io.StringIO()
    with contextlib.redirect_stderr(errors), contextlib.redirect_stdout(io.StringIO()):
        try:
            status = generate_managed_classes.main(argv)
        except SystemExit as exit_:
            status = exit_.code if isinstance(exit_.code, int) else 1
        except Exception:  # noqa: BLE001  a crash is a failed run, as the program's would be
            traceback.print_exc()
            status = 1
    return types.SimpleNamespace(returncode=status, stderr=errors.getvalue())


def errors_by_line(stderr):
    """The compiler's messages of each template instantiation, by the line of the probe that
    required it."""
    found = {}
    for block in re.split(r"\n(?=[^\n]*In instantiation of)", stderr):
        required = re.search(r"Probe\.cpp:(\d+):\d+:\s+required from here", block)
        if required:
            found[int(required.group(1))] = found.get(int(required.group(1)), "") + block
    return found


def compile_against(g, code):
    """Compiles C++ code that includes the generated header against the runtime's headers
    (syntax and templates only); returns the compiler's result."""
    source = g.out / "Probe.cpp"
    source.write_text(textwrap.dedent(code))
    return subprocess.run([CXX, "-std=c++20", "-fsyntax-only", f"-I{REPO}", f"-I{g.out}", str(source)],
                          capture_output=True, text=True)


# --- generated code -------------------------------------------------------------------------------

class GeneratedCode(unittest.TestCase):
    def test_struct_and_registration_come_from_one_description(self):
        g = generate("""
            class Unit : Base
              int hitPoints
              private float speed
              [NonSerialized] Unit target
              virtual float GetSpeed()
            end
            class Base
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        h, c = g.header(), g.source()
        # The parent of the struct and of the record are the same line of the description.
        self.assertIn("struct Unit : ::Game::Base {", h)
        self.assertIn("builder.Parent<::Game::Base>();", c)
        self.assertLess(h.index("struct Base"), h.index("struct Unit : "), "bases come first")
        # Members in declaration order, registered in the same order with their access.
        self.assertLess(h.index("int32_t hitPoints;"), h.index("float speed;"))
        self.assertLess(h.index("float speed;"), h.index("::Game::Unit* target;"))
        self.assertLess(c.index("VELTO_FIELD(hitPoints);"), c.index("VELTO_FIELD(speed).Private();"))
        self.assertIn("VELTO_FIELD(target).NotSerialized();", c)
        # A virtual method is a dispatcher over its body.
        self.assertIn("float GetSpeed() { return RuntimeApi::VirtualCall<&Unit::GetSpeedBody>(this); }", h)
        self.assertIn('{&::managed_detail::kMethodBody<&Unit::GetSpeedBody>, "GetSpeed", '
                      'kMethodAttrPublic | kMethodAttrHideBySig | kMethodAttrVirtual | kMethodAttrNewSlot},', c)

    def test_methods_are_rows_of_one_table_and_what_a_row_cannot_say_follows_it(self):
        g = generate("""
            class MarkAttribute : System.Attribute
            end
            abstract class Piece
              protected virtual int Weight() { return 1; }
              abstract void Place(out int x, in float y, int z)
              [Mark] static void Reset()
              private void Drop()
            end
            class Rook : Piece
              override void Place(out int x, in float y, int z)
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        c = g.source()
        rows = c[c.index('VELTO_REGISTER_CLASS(Piece,'):c.index("void Piece::Place(")]
        # One table in declaration order, each row with its access and slot bits, its parameter
        # names and the Out and In masks (bit i for parameter i); an attribute follows as an
        # option of its row.
        self.assertIn("\n".join([
            "  static const ::managed_detail::MethodRow kMethodRows[] = {",
            '      {&::managed_detail::kMethodBody<&Piece::WeightBody>, "Weight", '
            "kMethodAttrFamily | kMethodAttrHideBySig | kMethodAttrVirtual | kMethodAttrNewSlot},",
            '      {&::managed_detail::kMethodBody<&Piece::Place>, "Place", kMethodAttrPublic | kMethodAttrHideBySig | '
            'kMethodAttrVirtual | kMethodAttrNewSlot | kMethodAttrAbstract, "x\\0" "y\\0" "z\\0", 0x1, 0x2},',
            '      {&::managed_detail::kMethodBody<&Piece::Reset>, "Reset", kMethodAttrPublic | kMethodAttrHideBySig},',
            '      {&::managed_detail::kMethodBody<&Piece::Drop>, "Drop", kMethodAttrPrivate | kMethodAttrHideBySig},',
            "  };",
            "  const auto methods = builder.Methods(kMethodRows);",
            "  methods[2].Attribute<::Game::MarkAttribute>();",
            "}"]), rows)
        self.assertNotIn("builder.template", c)
        self.assertIn('{&::managed_detail::kMethodBody<&Rook::PlaceBody>, "Place", kMethodAttrPublic | kMethodAttrHideBySig | '
                      'kMethodAttrVirtual, "x\\0" "y\\0" "z\\0", 0x1, 0x2},\n  };\n  builder.Methods(kMethodRows);', c)

    def test_the_serialization_marks_read_the_same_under_their_namespace(self):
        g = generate("""
            [System.Serializable]
            class Settings
              int size
              [System.NonSerialized] int scratch
            end
            [Serializable]
            class Other
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        c = g.source()
        self.assertEqual(c.count("builder.Serializable();"), 2, c)
        self.assertIn("VELTO_FIELD(scratch).NotSerialized();", c)

    def test_internal_call_signature_text_follows_the_types(self):
        g = generate("""
            struct Aim
              float x
            end
            class Gun
              extern void Fire(int count, string name, ref float heat, Aim aim, Gun[] others)
              static extern long get_total()
              extern property bool loaded { get; set; }
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        c = g.source()
        self.assertIn('"Game.Gun::Fire(System.Int32,System.String,System.Single&,Game.Aim,Game.Gun[])"', c)
        self.assertIn('"Game.Gun::get_total()"', c)
        self.assertIn('"Game.Gun::set_loaded(System.Boolean)"', c)
        self.assertIn("InternalCallSlot<void (*)(Gun*, int32_t, ManagedString*, float&, ::Game::Aim, "
                      "ManagedArrayOf<::Game::Gun*>*)>", c)
        self.assertIn('{"loaded", ::managed_detail::kMethodSlot<&Gun::get_loaded>, '
                      '::managed_detail::kMethodSlot<&Gun::set_loaded>},', c)
        self.assertIn('"Fire", kMethodAttrPublic | kMethodAttrHideBySig, "count\\0" "name\\0" "heat\\0" "aim\\0" "others\\0"},', c)
        # Each declared call is listed once with its wrapper's slot, for start-up to resolve.
        listed = re.findall(r'\{"(Game\.Gun::[^"]+)", &::Game::(s_InternalCall\d+_\w+)\},', c)
        self.assertEqual(sorted(sig for sig, _ in listed), sorted([
            "Game.Gun::Fire(System.Int32,System.String,System.Single&,Game.Aim,Game.Gun[])", "Game.Gun::get_total()",
            "Game.Gun::get_loaded()", "Game.Gun::set_loaded(System.Boolean)"]))
        for sig, slot in listed:
            self.assertIn(f'{slot}.Get("{sig}")', c)
        self.assertRegex(c, r"DeclaredInternalCallList s_DeclaredInternalCalls_\w+\{")

    def test_an_extern_class_forward_declares_a_class_that_imports_its_description(self):
        # Game.managed describes Unit; Squad.managed, which Game.managed imports, names it
        # through an extern forward declaration, and the real declaration wins where both
        # are visible.
        squad = ('image "Game.dll"\nnamespace Game\nimport "Base.managed"\ncpp: struct Unit;\n'
                 'extern class Game.Unit = ::Game::Unit\n'
                 'class Squad\n  extern property Unit leader { get; }\nend\n')
        g = generate("""
            import "Squad.managed"
            class Unit
              Squad squad
              int hitPoints
            end
            """, extra={"Squad.managed": squad})
        self.assertEqual(g.returncode, 0, g.stderr)
        self.assertIn("::Game::Unit* get_leader();", g.header("Squad"))
        self.assertIn("::Game::Squad* squad;", g.header())
        self.assertIn("int32_t hitPoints;", g.header())

    def test_coroutine_gets_its_iterator_class(self):
        g = generate("""
            class Gun
              coroutine Volley(int shots) block
                int left
              end
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        h, c = g.header(), g.source()
        self.assertIn("struct VolleyIterator : ManagedObject {", h)
        for field in ("int32_t m_State;", "ManagedObject* m_Current;", "::Game::Gun* m_This;", "int32_t shots;",
                      "int32_t left;"):
            self.assertIn(field, h)
        self.assertIn("builder.DeclaringType<Gun>();", c)
        self.assertIn("builder.Implements<System::Collections::IEnumerator>();", c)
        self.assertIn("iterator->shots = shots;", c)

    def test_two_classes_of_one_namespace_each_have_a_coroutine_of_one_name(self):
        g = generate("""
            class Banner
              coroutine Show()
            end
            class Toast
              coroutine Show() block
              end
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        h, c = g.header(), g.source()
        self.assertNotIn("struct ShowIterator;", h, "no iterator at namespace level")
        for owner in ("Banner", "Toast"):
            start = h.index(f"struct {owner} : ManagedObject {{")
            self.assertIn("  struct ShowIterator : ManagedObject {", h[start:h.index("\n};\n", start)])
            self.assertIn(f'VELTO_REGISTER_CLASS({owner}::ShowIterator, "Game.dll", "Game", "ShowIterator") {{', c)
            self.assertIn(f"builder.DeclaringType<{owner}>();", c)

    def test_a_coroutine_body_is_a_cpp_coroutine_whose_frame_its_nested_iterator_holds(self):
        g = generate("""
            class Banner
              coroutine Show(float seconds)
              static coroutine Blink(int count) { co_yield count; }
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        h, c = g.header(), g.source()
        self.assertIn('#include "Platform/ManagedRuntime/CoroutineBody.h"', h)
        self.assertIn("  CoroutineBody ShowBody(float seconds);", h)
        self.assertIn("  static CoroutineBody BlinkBody(int32_t count) { co_yield count; }", h)
        for line in ("    void* m_Frame;", "    bool MoveNext() { return StepCoroutineBody(m_Frame, m_Current); }",
                     "    void Dispose() { EndCoroutineBody(m_Frame); }", "    void Finalize() { EndCoroutineBody(m_Frame); }"):
            self.assertIn(line, h)
        self.assertNotIn("m_This", h, "the frame holds `this` and the parameters")
        self.assertIn("iterator->m_Frame = ShowBody(seconds).Release();", c)
        self.assertIn("builder.GetRecord()->m_Finalizer = &Banner::ShowIterator::RunFinalizers;", c)

    def test_cpp_written_in_a_description_points_the_compiler_at_its_line(self):
        g = generate("""
            class Gauge
              int level
              int Twice() { return level * 2; }
              cpp: int Half() const { return level / 2; }
              int Broken() { return undeclared_name; }
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        lines = g.header().splitlines()
        # PRELUDE holds three lines: the description's own lines follow.
        for text, number in (("int32_t Twice() { return level * 2; }", 7), ("int Half() const", 8)):
            at = next(i for i, line in enumerate(lines) if text in line)
            self.assertEqual(lines[at - 1], f'#line {number} "Game.managed"', text)
        for i, line in enumerate(lines):
            m = re.fullmatch(r'#line (\d+) "Game\.h"', line)
            if m:
                self.assertEqual(int(m.group(1)), i + 2, "the header's own line follows its directive")
        # The compiler's error names the description's line.
        compiled = subprocess.run(["g++", "-std=c++20", "-fsyntax-only", "-I", str(GENERATOR.parents[1]),
                                   "-I", str(g.out), "-x", "c++", "-"], input='#include "Game.h"\n',
                                  capture_output=True, text=True, cwd=g.out.parent)
        self.assertNotEqual(compiled.returncode, 0)
        self.assertRegex(compiled.stderr, r'Game\.managed:9:\d+: error: .undeclared_name. was not declared')

    def test_finalizer_runs_the_base_finalizers_after_its_own(self):
        g = generate("""
            class Handle
              finalizer
            end
            class FileHandle : Handle
              finalizer
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        c = g.source()
        self.assertIn("ClassOf<::Game::Handle>()->m_Finalizer", c)
        self.assertIn("builder.GetRecord()->m_Finalizer = &FileHandle::RunFinalizers;", c)

    def test_an_event_is_a_private_list_with_its_add_and_remove_methods(self):
        g = generate("""
            delegate void Alarm(int level)
            class Siren
              // Rings at every level.
              event Alarm onRing add AddRing remove RemoveRing
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        h = g.header()
        self.assertIn("  /// Rings at every level.\n  ::Game::Alarm* onRing;\n", h)
        self.assertIn("VELTO_FIELD(onRing).Private();", g.source())
        self.assertIn("void AddRing(::Game::Alarm* handler) { onRing = RuntimeApi::CombineDelegates(onRing, handler); }", h)
        self.assertIn("void RemoveRing(::Game::Alarm* handler) { onRing = RuntimeApi::RemoveDelegate(onRing, handler); }", h)
        for method in ("AddRing", "RemoveRing"):
            self.assertIn(f'{{&::managed_detail::kMethodBody<&Siren::{method}>, "{method}", '
                          f'kMethodAttrPublic | kMethodAttrHideBySig, "handler\\0"}},', g.source())

    def test_override_of_a_hand_written_virtual_gets_a_dispatcher(self):
        g = generate("""
            class Named
              override string ToString()
            end
            class Renamed : Named
              override string ToString()
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        h = g.header()
        self.assertEqual(h.count("RuntimeApi::VirtualCall<&ManagedObject::ToString>(this)"), 1)
        self.assertIn('ManagedString* ToStringBody();', h)


# --- constructors ---------------------------------------------------------------------------------

class Constructors(unittest.TestCase):
    def test_a_static_constructor_keeps_its_inline_body(self):
        g = generate("""
            class Table
              static int size
              static ctor() { size = 4; }
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        self.assertIn("  static void StaticCtor() { size = 4; }", g.header())
        self.assertIn("builder.ClassConstructor(&Table::StaticCtor);", g.source())

    def test_constructors_chain_to_the_base_and_to_each_other(self):
        g = generate("""
            class Base
              int level
              ctor(int start) { level = start; }
            end
            class Unit : Base
              string name
              ctor(int start, string given) : base(start + 1) { name = given; }
              ctor() : this(0, MakeManagedString("none")) {}
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        h = g.header()
        # The chained constructor runs first, then the body.
        self.assertIn("void Ctor(int32_t start, ManagedString* given) { ::Game::Base::Ctor(start + 1); name = given; }", h)
        self.assertIn('void Ctor() { Unit::Ctor(0, MakeManagedString("none")); }', h)
        self.assertEqual(g.source().count('".ctor", kMethodAttrPublic | kMethodAttrHideBySig | kMethodAttrSpecialName | '
                                          'kMethodAttrRTSpecialName'), 3)

    def test_a_class_without_a_constructor_runs_its_parents_parameterless_one(self):
        g = generate("""
            class Root
              int hitPoints
              ctor() { hitPoints = 100; }
            end
            class Leaf : Root
            end
            class Twig : Leaf
            end
            class Lone
            end
            class Taking
              ctor(int start) {}
            end
            class Below : Taking
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        h, c = g.header(), g.source()
        # The runtime makes an object through its own class's constructor only: each class on
        # the way down gets one that runs its parent's.
        self.assertIn("void Ctor() { ::Game::Root::Ctor(); }", h)
        self.assertIn("void Ctor() { ::Game::Leaf::Ctor(); }", h)
        self.assertIn('kMethodBody<&Leaf::Ctor>, ".ctor"', c)
        self.assertIn('kMethodBody<&Twig::Ctor>, ".ctor"', c)
        for name in ("Lone", "Below"):
            self.assertNotIn(f"kMethodBody<&{name}::Ctor>", c)


# --- nested classes and generic methods -----------------------------------------------------------

class NestedClassesAndGenericMethods(unittest.TestCase):
    def test_nested_classes_are_nested_structs_registered_with_their_declaring_class(self):
        g = generate("""
            class Squad
              enum Rank : int
                Low = 0
              end
              private sealed class Walker : System.Collections.IEnumerator
                Squad outer
                int index
                bool MoveNext() { return ++index < outer->count; }
                object get_Current()
                void Reset()
                class Mark
                  Rank rank
                end
              end
              struct Slot
                Rank rank
              end
              delegate void Changed(Slot slot)
              int count
              Slot first
              Walker walker
            end
            class Other
              Squad.Slot slot
              Squad.Walker.Mark mark
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        h, c = g.header(), g.source()
        # Enums lie beside their class (members anywhere may name them), the others inside it,
        # before the members that hold them.
        self.assertIn("enum class SquadRank : int32_t { Low = 0 };", h)
        self.assertIn("struct Squad : ManagedObject {\n  VELTO_MANAGED_CLASS_BODY(Squad);\n  using Rank = ::Game::SquadRank;\n"
                      "  struct Walker : ManagedObject {\n    VELTO_MANAGED_CLASS_BODY(Walker);", h)
        self.assertIn("    struct Mark : ManagedObject {", h)
        self.assertLess(h.index("  struct Slot {"), h.index("  ::Game::Squad::Slot first;"))
        self.assertIn("  struct Changed : DelegateOf<void(::Game::Squad::Slot)> {", h)
        self.assertIn("::Game::Squad::Walker::Mark* mark;", h)
        self.assertNotIn("struct Walker;", h, "a nested struct is declared inside its class only")
        self.assertIn('VELTO_REGISTER_CLASS(Squad::Walker, "Game.dll", "Game", "Walker") {\n'
                      '  builder.DeclaringType<Squad>();\n  builder.NestedVisibility(kTypeAttrNestedPrivate);', c)
        self.assertIn('VELTO_REGISTER_CLASS(Squad::Walker::Mark, "Game.dll", "Game", "Mark") {\n'
                      '  builder.DeclaringType<Squad::Walker>();', c)
        self.assertIn('VELTO_REGISTER_ENUM(::Game::SquadRank, "Game.dll", "Game", "Rank") {\n'
                      '  builder.DeclaringType<::Game::Squad>();', c)
        self.assertIn('{&::managed_detail::kMethodBody<&Squad::Walker::get_Current>, "get_Current", '
                      'kMethodAttrPublic | kMethodAttrHideBySig},', c)

    def test_a_class_naming_a_nested_class_follows_its_declaring_class(self):
        g = generate("""
            class Early
              Late.Walker walker
            end
            class Late
              class Walker
              end
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        h = g.header()
        self.assertLess(h.index("struct Late : ManagedObject {"), h.index("struct Early : ManagedObject {"))

    def test_generic_methods_are_member_templates_over_a_shared_form(self):
        g = generate("""
            class Unit
              T First<T>(T[] items) { return items->Data()[0]; }
              static int Count<T, U>(T a, U b)
              int Count(int a)
              T Pick<T>(object item) where T : Unit
              generic int Old(int a)
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        h, c = g.header(), g.source()
        self.assertIn("template <class T> T First(ManagedArrayOf<T>* items) { return items->Data()[0]; }", h)
        self.assertIn("template <class T, class U> static int32_t Count(T a, U b);", h)
        self.assertIn('{&::managed_detail::kMethodBody<&Unit::template First<ManagedObject*>>, "First", ', c)
        self.assertIn("methods[0].GenericDefinition(1);", c)
        self.assertIn("::ManagedOverload<int32_t(ManagedObject*, ManagedObject*)>(&Unit::template Count<ManagedObject*, "
                      "ManagedObject*>)", c)
        self.assertIn("methods[1].GenericDefinition(2);", c)
        self.assertIn("::ManagedOverload<int32_t(int32_t), Unit>(&Unit::Count)", c)
        self.assertIn("&Unit::template Pick<::Game::Unit*>", c)
        self.assertIn('{&::managed_detail::kMethodBody<&Unit::Old>, "Old", kMethodAttrPublic | kMethodAttrHideBySig, "a\\0"},', c)
        self.assertIn("methods[4].GenericDefinition();", c)


# --- attribute arguments --------------------------------------------------------------------------

class AttributeArguments(unittest.TestCase):
    def test_literals_become_constructor_calls_and_recorded_arguments(self):
        g = generate("""
            enum Side : int
              Left = 1
              Right = 2
            end
            class TagAttribute : System.Attribute
              string text
              Side side
              System.Type kind
              ctor(string text, Side side) { this->text = text; this->side = side; }
            end
            class Marked
              [Tag("a, \\"b\\"", Side.Right, kind = typeof(Marked))] int a
            end
            """, extra={"Base.managed": BASE + "extern class System.Type = ManagedTypeObject\n"})
        self.assertEqual(g.returncode, 0, g.stderr)
        c = g.source()
        self.assertIn('a->Ctor(MakeManagedString("a, \\"b\\""), ::Game::Side::Right);', c)
        self.assertIn('a->kind = RuntimeApi::GetTypeObject(ClassOf<::Game::Marked>());', c)
        self.assertIn('{.m_Kind = kAttributeArgumentString, .m_Text = "a, \\"b\\""}', c)
        self.assertIn('{.m_Kind = kAttributeArgumentEnum, .m_Text = "Right", .m_Integer = 2}', c)
        self.assertIn('{.m_Name = "kind", .m_Kind = kAttributeArgumentType, .m_Type = &ContextClassGetter<::Game::Marked>}', c)
        self.assertIn(", true, {", c)


# --- generic instances ----------------------------------------------------------------------------

class GenericInstances(unittest.TestCase):
    def test_generic_delegates_and_interfaces_resolve_with_their_arguments(self):
        base = BASE + (
            "extern delegate System.Predicate<T> = System::Predicate\n"
            "extern delegate System.Func<T, R> = System::Func\n"
            "extern interface System.Collections.Generic.IList<T> = System::Collections::Generic::IList\n")
        g = generate("""
            class Unit
              System.Predicate<int> filter
              System.Func<Unit, float> speedOf
              System.Collections.Generic.IList<Unit> squad
              int Count(System.Predicate<Unit> match)
            end
            """, extra={"Base.managed": base})
        self.assertEqual(g.returncode, 0, g.stderr)
        h = g.header()
        self.assertIn("System::Predicate<int32_t>* filter;", h)
        self.assertIn("System::Func<::Game::Unit*, float>* speedOf;", h)
        self.assertIn("System::Collections::Generic::IList<::Game::Unit*>* squad;", h)
        self.assertIn("int32_t Count(System::Predicate<::Game::Unit*>* match);", h)


    def test_generic_classes_are_templates_registered_once(self):
        g = generate("""
            class Base
              abstract void Run(object[] arguments)
            end
            // An entry over one to three typed arguments.
            class Entry<T...> = EntryOf : Base
              arity 1 to 3
              System.Collections.IEnumerator walker
              ctor(int size)
              arity 1: ctor(T... first)
              override void Run(object[] arguments)
              arity 1: void Only(T... value) { (void)value; }
            end
            class Cached<T> : Entry<T>
              T kept
              override void Run(object[] arguments)
            end
            delegate void Handler<T...>(T... arguments) = HandlerOf arity 1 to 2
            interface IHolder<T>
              T Get(int index)
            end
            class Texts : IHolder<string>
              string Get(int index) { (void)index; return nullptr; }
            end
            class Quiet : IHolder<int>
              private int Game.IHolder`1.Get(int index) = HeldAt { return index; }
            end
            class Numbered : Entry<int>
              override void Run(object[] arguments)
            end
            instance Entry<int>
            instance Cached<string>
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        h = g.header()
        self.assertIn('inline constexpr const char* kEntryOfNames[] = {"", "Entry`1", "Entry`2", "Entry`3"};', h)
        self.assertIn("template <class... T>\nstruct EntryOf : ::Game::Base {", h)
        self.assertIn('VELTO_MANAGED_GENERIC_BODY(EntryOf, "Game.dll", "Game", kEntryOfNames[sizeof...(T)]);', h)
        self.assertIn("void Ctor(T... first) requires(sizeof...(T) == 1);", h)
        self.assertIn("void Only(T... value) requires(sizeof...(T) == 1) { (void)value; }", h)
        self.assertIn("  if constexpr (sizeof...(T) == 1)\n  builder.template Method<&EntryOf::Only>", h)
        self.assertIn("template <class T>\nstruct Cached : ::Game::EntryOf<T> {", h)
        self.assertIn("alignas(alignof(void*)) T kept;", h)
        self.assertIn("builder.template Parent<::Game::EntryOf<T>>();", h)
        self.assertIn("struct HandlerOf : DelegateOf<void(T...)>", h)
        self.assertIn("extern template struct ManagedClassDescriber<::Game::EntryOf<int32_t>>;", h)
        self.assertIn("int32_t HeldAt(int32_t index) { return index; }", h)
        self.assertIn('{&::managed_detail::kMethodBody<&Quiet::HeldAt>, "Game.IHolder`1.Get", '
                      'kMethodAttrPrivate | kMethodAttrHideBySig, "index\\0"},', g.source())
        first, second = g.source(unit=".generic1"), g.source(unit=".generic2")
        for form in ("::Game::EntryOf<GenericArg<0>*>", "::Game::EntryOf<GenericArg<0>*, GenericArg<1>*, GenericArg<2>*>",
                     "::Game::Cached<GenericArg<0>*>", "::Game::HandlerOf<GenericArg<0>*, GenericArg<1>*>"):
            self.assertIn(f"VELTO_REGISTER_GENERIC_DEFINITION({form});", first + second)
            self.assertIn(f"template struct ManagedClassDescriber<{form}>;", first + second)
        # Over references an instance line is made from the shared form: none of its description
        # is compiled; over a value type it is described once, here.
        self.assertIn("VELTO_REGISTER_SHARED_INSTANCE(::Game::Cached<ManagedString*>);", first + second)
        self.assertNotIn("ManagedClassDescriber<::Game::Cached<ManagedString*>>", h + first + second)
        self.assertIn("VELTO_REGISTER_GENERIC_INSTANCE(::Game::EntryOf<int32_t>);", first + second)
        for unit in (first, second):
            self.assertIn("VELTO_REGISTER_GENERIC_DEFINITION(::Game::EntryOf", unit, "the forms are dealt to both units")
        self.assertNotIn("VELTO_REGISTER_GENERIC", g.source(), "generic forms are registered in their own units")

    def test_classes_mixing_their_parameters_with_value_types_keep_their_own_description(self):
        g = generate("""
            class Tally<T>
              Pair<T, int> counts
            end
            class Pair<K, V>
              K key
            end
            // Incomplete through its member's class.
            class Shelf<T>
              Tally<T> tally
              T[] items
            end
            class Box<T>
              Pair<T, string> named
              Box<T> next
            end
            class Item
            end
            instance Tally<Item>
            instance Box<Item>
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        h = g.header()
        marker = "static constexpr bool kManagedSharedFormIncomplete = true;"
        bodies = {name: h[h.index(f"struct {name} :"):] for name in ("Tally", "Shelf", "Box", "Pair")}
        for name, body in bodies.items():
            body = body[:body.index("\n};")]
            self.assertEqual(marker in body, name in ("Tally", "Shelf"), name)
        halves = g.source(unit=".generic1") + g.source(unit=".generic2")
        self.assertIn("VELTO_REGISTER_GENERIC_INSTANCE(::Game::Tally<::Game::Item*>);", halves)
        self.assertIn("VELTO_REGISTER_SHARED_INSTANCE(::Game::Box<::Game::Item*>);", halves)

    def test_generic_declarations_sharing_a_cpp_name_are_specializations(self):
        g = generate("""
            delegate R Pick<R>()
            delegate R Pick<T, R>(T arg)
            class Holder
              Pick<int> first
              Pick<string, float> second
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        h = g.header()
        self.assertIn("template <class... Arguments> struct Pick;", h)
        self.assertIn("template <class T, class R>\nstruct Pick<T, R> : DelegateOf<R(T)> {", h)
        self.assertIn('"Pick`2"', h)
        self.assertIn("::Game::Pick<ManagedString*, float>* second;", h)


# --- wrapped descriptions -------------------------------------------------------------------------

def layout_free(text):
    """Generated text without its #line directives, whitespace, comment slashes and the seams of
    adjacent literals: what wrapping a description may not change."""
    text = re.sub(r"^#line .*$", "", text, flags=re.M)
    return re.sub(r"\s+", "", re.sub(r'"\s*"', "", text)).replace("/", "")


# One description with long lines of every kind, as written before descriptions were wrapped.
LONG_LINES = """\
    // A recorder of the calls a test makes, with every member on one line however long it is, so that the generated header needs wrapping too.
    class Recorder : System.Object, System.IDisposable, System.Collections.IEnumerator, IFirstMarker, ISecondMarker, IThirdMarker
      int count
      string log
      [Tag("a text long enough that it does not fit on one line of a description, even on a line of its own without the field")] int tagged
      static int Sum(int first, int second, int third, int fourth, int fifth, int sixth, int seventh, int eighth, int ninth) { return first + second + third + fourth + fifth + sixth + seventh + eighth + ninth; }
      void Note(string text, int times) { for (int32_t i = 0; i < times; ++i) { count += 1; log = text; } if (times == 0) { count = 0; log = MakeManagedString("no time at all was asked for"); } else { count += 100; log = MakeManagedString("some times were asked for"); } }
      ctor(int start) : base() { count = start; log = MakeManagedString("a text long enough to need one line of its own here"); }
      cpp: static int32_t Weighted(int32_t first, int32_t second, int32_t third, int32_t fourth, int32_t fifth, int32_t sixth) { return first + 2 * second + 3 * third + 4 * fourth + 5 * fifth + 6 * sixth; }
      static void NoteTheCallsOfAnotherRecorderThatTheTestHandsOverWithoutAnyOtherArgument(Recorder recorderThatWasCalled) {}
      void Dispose() {}
      bool MoveNext() { return false; }
      object get_Current() { return nullptr; }
      void Reset() {}
    end
    interface IFirstMarker
    end
    interface ISecondMarker
    end
    interface IThirdMarker
    end
    class TagAttribute : System.Attribute
      string text
      ctor(string text) { this->text = text; }
    end
    """


class WrappedDescriptions(unittest.TestCase):
    """Descriptions keep the sources' line length: a wrapped line generates what its one-line form
    does, the compiler's messages still name the description's lines, and the header made from
    it keeps the length too."""

    def fixed(self, text):
        """`text` as tools/check_managed_format.py --fix wraps it, and that checker's verdict after."""
        root = pathlib.Path(tempfile.mkdtemp())
        atexit.register(shutil.rmtree, root, True)
        path = root / "Game.managed"
        path.write_text(textwrap.dedent(text))
        checker = [sys.executable, str(REPO / "tools" / "check_managed_format.py")]
        subprocess.run(checker + ["--fix", str(path)], capture_output=True, text=True)
        checked = subprocess.run(checker + [str(path)], capture_output=True, text=True)
        return path.read_text(), checked

    def test_the_checker_names_each_long_line_and_its_fix_generates_the_same_classes(self):
        root = pathlib.Path(tempfile.mkdtemp())
        atexit.register(shutil.rmtree, root, True)
        (root / "Long.managed").write_text(textwrap.dedent(LONG_LINES))
        checked = subprocess.run([sys.executable, str(REPO / "tools" / "check_managed_format.py"),
                                  str(root / "Long.managed")], capture_output=True, text=True)
        self.assertNotEqual(checked.returncode, 0)
        for number in (1, 2, 5, 6, 7, 8, 9, 10):
            self.assertIn(f"Long.managed:{number}: ", checked.stderr)
        self.assertNotIn("Long.managed:3: ", checked.stderr)

        wrapped, checked = self.fixed(LONG_LINES)
        self.assertEqual(checked.returncode, 0, checked.stderr + wrapped)
        self.assertTrue(all(len(line) <= LIMIT for line in wrapped.splitlines()))
        self.assertGreater(len(wrapped.splitlines()), len(textwrap.dedent(LONG_LINES).splitlines()) + 10)
        self.assertIn("  void Note(string text, int times) {\n"
                      "    for (int32_t i = 0; i < times; ++i) { count += 1; log = text; }\n"
                      "    if (times == 0) {\n      count = 0;\n", wrapped)
        self.assertIn("    } else {\n      count += 100;\n", wrapped)

        one_line, several = generate(LONG_LINES), generate(wrapped)
        self.assertEqual(one_line.returncode, 0, one_line.stderr)
        self.assertEqual(several.returncode, 0, several.stderr)
        self.assertEqual(layout_free(one_line.header()), layout_free(several.header()))
        self.assertEqual(layout_free(one_line.source()), layout_free(several.source()))
        # The attribute's text is one string, however it was written.
        self.assertRegex(wrapped, r'\n  \[Tag\("a text long enough [^"]*"\n +"[^"]*"\)\]\n  int tagged\n')
        self.assertRegex(several.source(), r'MakeManagedString\("a text long enough that it does not fit on one line '
                                           r'of a description, [^"]*" "[^"]*field"\)')
        for g in (one_line, several):
            for line in g.header().splitlines():
                if not line.startswith("#line"):
                    self.assertLessEqual(len(line), LIMIT, line)

    def test_a_line_goes_on_after_a_comma_or_an_open_bracket(self):
        g = generate("""
            class Gauge : System.Object,
                System.IDisposable
              int level
              static int Clamp(int value,
                               int low,  // the least
                               int high) {
                if (value < low) return low;
                return value > high ? high : value;
              }
              [Tag("one text written "
                   "over two lines")]
              int marked
              void Dispose() {}
            end
            class TagAttribute : System.Attribute
              string text
              ctor(string text) { this->text = text; }
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        h = g.header()
        self.assertIn("struct Gauge : ManagedObject", h)
        self.assertIn("  static int32_t Clamp(int32_t value, int32_t low, int32_t high) {\n"
                      "    if (value < low) return low;\n"
                      "    return value > high ? high : value;\n  }", h)
        self.assertIn('MakeManagedString("one text written " "over two lines")', g.source())
        self.assertIn("builder.Implements<System::IDisposable>();", g.source())

    def test_each_line_of_a_body_over_several_lines_reads_as_its_description_line(self):
        long_name = "Sensor" + "Reading" * 10
        g = generate(f"""
            class Gauge
              int level
              int Scaled(int by,
                         int plus) {{
                int32_t scaled = level * by;
                return scaled + plus + undeclared_one;
              }}
              static int {long_name}(int first, int second, int third) {{ return first + second + undeclared_four; }}
              int Broken() {{ return undeclared_two; }}
              cpp: int Half(int32_t first,
              cpp:          int32_t second) const {{ return undeclared_three; }}
              void Fill(string[] first, string[] second, string[] third, string[] fourth) {{
                undeclared_five = 1;
              }}
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        for line in g.header().splitlines():
            if not line.startswith("#line"):
                self.assertLessEqual(len(line), LIMIT, line)
        compiled = subprocess.run([CXX, "-std=c++20", "-fsyntax-only", "-I", str(GENERATOR.parents[1]),
                                   "-I", str(g.out), "-x", "c++", "-"], input='#include "Game.h"\n',
                                  capture_output=True, text=True, cwd=g.out.parent)
        self.assertNotEqual(compiled.returncode, 0)
        # PRELUDE holds three lines: the description's own lines follow. Each part of the long
        # method's wrapped line reads as its one line, and the lines after it stay where they are.
        self.assertRegex(compiled.stderr, r"Game\.managed:10:\d+: error: .undeclared_one. was not declared")
        self.assertRegex(compiled.stderr, r"Game\.managed:12:\d+: error: .undeclared_four. was not declared")
        self.assertRegex(compiled.stderr, r"Game\.managed:13:\d+: error: .undeclared_two. was not declared")
        self.assertRegex(compiled.stderr, r"Game\.managed:15:\d+: error: .undeclared_three. was not declared")
        # A body's first line wrapped in the header (its C++ types are longer): the next reads as its own.
        self.assertRegex(compiled.stderr, r"Game\.managed:17:\d+: error: .undeclared_five. was not declared")

    def test_a_bracket_left_open_is_an_error_naming_its_line(self):
        g = generate("""
            class Gauge
              int level
              int Scaled(int by,
            end
            """)
        self.assertNotEqual(g.returncode, 0)
        self.assertIn("Game.managed:7: a bracket opened on this line is not closed", g.stderr)


# --- drift fails the build ------------------------------------------------------------------------

class DriftFailsTheBuild(unittest.TestCase):
    CASES = [
        ("an override with a changed signature",
         """
         class Base
           virtual float Range(int level)
         end
         class Heavy : Base
           override float Range(float level)
         end
         """, "Heavy.Range overrides no virtual method of that signature"),
        ("an event without its remove method",
         """
         class Siren
           event System.Action onRing add AddRing
         end
         """, "expected an event 'event Type list add AddName remove RemoveName'"),
        ("an override of nothing",
         """
         class Lone
           override void Tick()
         end
         """, "Lone.Tick overrides no virtual method of that signature"),
        ("an override without its mark",
         """
         class Base
           virtual float Range()
         end
         class Heavy : Base
           float Range()
         end
         """, "mark it override"),
        ("a hand-written base's virtual restated without override",
         """
         class Named
           string ToString()
         end
         """, "Named.ToString has the signature of the base virtual Object.ToString"),
        ("a missing interface method",
         """
         class Walker : System.IDisposable
         end
         """, "Walker does not implement System.IDisposable.Dispose()"),
        ("an interface method with the wrong signature",
         """
         class Steps : System.Collections.IEnumerator
           bool MoveNext()
           object get_Current()
           int Reset()
         end
         """, "Steps does not implement System.Collections.IEnumerator.Reset()"),
        ("a field whose type has no description",
         """
         class Holder
           Mystery payload
         end
         """, "type 'Mystery' has no description"),
        ("a struct holding an undescribed type",
         """
         struct Pair
           int key
           Secret value
         end
         """, "type 'Secret' has no description"),
        ("a C++ data member beside the described fields",
         """
         class Sneaky
           int counted
           cpp: ManagedString* hidden;
         end
         """, "a C++ data member needs a description"),
        ("a duplicate managed name",
         """
         class Twin
         end
         class Twin
         end
         """, "duplicate managed name Game.Twin"),
        ("a standard container of a described class",
         """
         class Unit
         end
         class Squad
           cpp: static std::vector<Unit*> s_Members;
         end
         """, "std::vector over Unit hides managed references from the collector"),
        ("a map holding managed strings in a function's result",
         """
         class Names
           cpp: static std::unordered_map<int, ManagedString*> ByIndex();
         end
         """, "std::unordered_map over ManagedString hides managed references"),
        ("a smart pointer to a described delegate",
         """
         delegate void Changed()
         class Holder
           cpp: static std::shared_ptr<Changed> Keep(Changed* changed);
         end
         """, "std::shared_ptr over Changed"),
        ("a std::function capturing a described class",
         """
         class Unit
           cpp: static std::function<void(Unit*)> Later(Unit* unit);
         end
         """, "std::function over Unit"),
        ("a container of a described class outside any class",
         """
         class Unit
         end
         cpp: inline std::map<int, std::pair<Unit*, int>> g_Units;
         """, "std::map over Unit"),
        ("a thread-local managed reference",
         """
         class Unit
           cpp: static inline thread_local Unit* s_Current = nullptr;
         end
         """, "a thread-local Unit is not scanned by the collector"),
        ("a field declared twice",
         """
         class Twice
           int a
           float a
         end
         """, "Twice declares a twice"),
        ("a parent that is not a class",
         """
         struct Point
           int x
         end
         class Shape : Point
         end
         """, "is not a class"),
        ("a body name taken by a method",
         """
         class Clash
           virtual void Run()
           void RunBody()
         end
         """, "Clash declares RunBody, the name of Run's body"),
        ("an attribute naming a class that is no attribute",
         """
         class Plain
         end
         class Marked
           [Plain] int a
         end
         """, "Plain is not an attribute class"),
        ("an attribute argument count no constructor takes",
         """
         class RenamedAttribute : System.Attribute
           string old
           ctor(string old) { this->old = old; }
         end
         class Marked
           [Renamed("a", "b")] int a
         end
         """, "RenamedAttribute has no constructor taking 2 argument(s)"),
        ("an attribute argument of the wrong kind",
         """
         class RenamedAttribute : System.Attribute
           string old
           ctor(string old) { this->old = old; }
         end
         class Marked
           [Renamed(3)] int a
         end
         """, "fit none of its constructors (string)"),
        ("an attribute constructor argument after a named one",
         """
         class RenamedAttribute : System.Attribute
           string old
           int level
           ctor(string old) { this->old = old; }
         end
         class Marked
           [Renamed(level = 2, "a")] int a
         end
         """, "constructor arguments come before 'field = value' arguments"),
        ("an override in a generic class that matches no base virtual",
         """
         class Base
           virtual void Run(int count)
         end
         class Entry<T> : Base
           override void Run(T count)
         end
         """, "Entry.Run overrides no virtual method of that signature"),
        ("a generic interface's method implemented for other arguments",
         """
         interface IHolder<T>
           T Get(int index)
         end
         class Box : IHolder<string>
           int Get(int index)
         end
         """, "Box does not implement Game.IHolder.Get(System.Int32)"),
        ("an explicit interface method without its C++ name",
         """
         class Quiet : System.IDisposable
           private void System.IDisposable.Dispose()
         end
         """, "names its C++ function"),
        ("a generic class over a parameter pack without its arities",
         """
         class Entry<T...>
         end
         """, "names its arities"),
        ("an arity-only member outside a parameter-pack class",
         """
         class Entry<T>
           arity 1: void Run()
         end
         """, "'arity N:' marks a member of a generic class over a parameter pack"),
        ("an instance of a class that is not generic",
         """
         class Plain
         end
         instance Plain<int>
         """, "type 'Plain' has no description"),
        ("a coroutine of a struct",
         """
         struct Cell
           int value
           coroutine Pulse()
         end
         """, "coroutine Pulse of the struct Cell would run on a copy of it"),
        ("a member named like a coroutine's iterator",
         """
         class Banner
           coroutine Show()
           int ShowIterator
         end
         """, "coroutine Banner.Show names its iterator class ShowIterator, which is already a member"),
        ("a member named like a coroutine's body",
         """
         class Banner
           coroutine Show()
           void ShowBody()
         end
         """, "coroutine Banner.Show names its C++ body ShowBody, which is already a member"),
        ("a coroutine both inline and a block",
         """
         class Banner
           coroutine Show() block { co_return; }
         end
         """, "is either a C++ coroutine body or a 'block' iterator"),
        ("a generic class with a coroutine",
         """
         class Entry<T>
           coroutine Walk()
         end
         """, "a generic class has no coroutines"),
        ("an attribute naming a field it lacks",
         """
         class RenamedAttribute : System.Attribute
         end
         [Renamed(level = 2)]
         class Marked
         end
         """, "RenamedAttribute has no field level"),
    ]

    NESTED_AND_GENERIC_METHOD_CASES = [
        ("a nested class's override with a changed signature",
         """
         class Base
           virtual float Range(int level)
         end
         class Outer
           class Heavy : Base
             override float Range(float level)
           end
         end
         """, "Outer.Heavy.Range overrides no virtual method of that signature"),
        ("a nested class's base virtual restated without override",
         """
         class Outer
           class Named
             string ToString()
           end
         end
         """, "Outer.Named.ToString has the signature of the base virtual Object.ToString"),
        ("a nested class's missing interface method",
         """
         class Outer
           class Walker : System.IDisposable
           end
         end
         """, "Outer.Walker does not implement System.IDisposable.Dispose()"),
        ("a C++ data member in a nested class",
         """
         class Outer
           class Inner
             int a
             cpp: ManagedString* hidden;
           end
         end
         """, "a C++ data member needs a description"),
        ("a nested class declared twice",
         """
         class Outer
           class Inner
           end
           struct Inner
             int a
           end
         end
         """, "duplicate managed name Game.Outer/Inner"),
        ("a nested class named like a member",
         """
         class Outer
           class Inner
           end
           int Inner
         end
         """, "Outer.Inner is both a member and the nested class"),
        ("a nested class's field of a type without a description",
         """
         class Outer
           struct Slot
             Mystery payload
           end
         end
         """, "type 'Mystery' has no description"),
        ("a nested class named by its short name outside its class",
         """
         class Outer
           class Inner
           end
         end
         class Other
           Inner inner
         end
         """, "type 'Inner' has no description"),
        ("a nested class deriving from its declaring class",
         """
         class Outer
           class Inner : Outer
           end
         end
         """, "Outer.Inner derives from Outer, which declares it"),
        ("a class nested in a generic class",
         """
         class Outer<T>
           class Inner
           end
         end
         """, "a nested class is not generic and not nested in a generic class"),
        ("a class nested in an interface",
         """
         interface IWalk
           class Inner
           end
         end
         """, "an interface holds no nested declarations"),
        ("a nested class without its end",
         """
         class Outer
           class Inner
         end
         """, "class Outer has no 'end'"),
        ("a virtual generic method",
         """
         class Outer
           virtual T Get<T>()
         end
         """, "Outer.Get<T> is generic: it cannot be virtual, abstract, an override or an interface method"),
        ("a generic method overriding a base virtual",
         """
         class Base
           virtual object Get()
         end
         class Outer : Base
           override T Get<T>()
         end
         """, "Outer.Get<T> is generic: it cannot be virtual"),
        ("a generic interface method",
         """
         interface IPick
           T Pick<T>()
         end
         """, "IPick.Pick<T> is generic: it cannot be virtual, abstract, an override or an interface method"),
        ("a generic internal call",
         """
         class Outer
           extern T Get<T>()
         end
         """, "Outer.Get<T> is generic: it cannot be an internal call"),
        ("a generic method declared twice",
         """
         class Outer
           T Get<T>(int index)
           U Get<U>(int slot)
         end
         """, "Outer.Get is declared twice with the same parameters"),
        ("a generic method's type parameter named like its class's",
         """
         class Box<T>
           T Get<T>()
         end
         """, "Box.Get names its type parameter T like a parameter of Box<T>"),
        ("a generic method naming a type parameter it lacks",
         """
         class Outer
           T Get<U>(U key)
         end
         """, "type 'T' has no description"),
        ("a constraint that is no class",
         """
         class Outer
           T Get<T>() where T : int
         end
         """, "the constraint of T (int) is not a class or interface"),
        ("a chained constructor without its body",
         """
         class Base
           ctor(int start)
         end
         class Unit : Base
           ctor(int start) : base(start)
         end
         """, "a chained constructor has its body inline"),
        ("a base constructor of another arity",
         """
         class Base
           ctor(int start) {}
         end
         class Unit : Base
           ctor() : base() {}
         end
         """, "the parent of Unit (Base) has no constructor of 0 parameters"),
        ("a base constructor without a parent",
         """
         class Unit
           ctor() : base() {}
         end
         """, "Unit has no parent whose constructor ': base(...)' runs"),
        ("a constructor chained to itself",
         """
         class Unit
           ctor(int start) : this(start) {}
         end
         """, "Unit has no other constructor of 1 parameters for ': this(...)'"),
        ("a chained static constructor",
         """
         class Unit
           static ctor() : this() {}
         end
         """, "a static constructor takes no parameters and chains to no other constructor"),
        ("a constraint on a parameter the method lacks",
         """
         class Outer
           T Get<T>() where U : Outer
         end
         """, "a constraint names U, which is no type parameter of Get"),
    ]

    def check_each_is_an_error_naming_file_and_line(self, cases):
        for name, text, expected in cases:
            with self.subTest(name):
                g = generate(text)
                self.assertNotEqual(g.returncode, 0, f"{name}: accepted")
                self.assertIn(expected, g.stderr)
                self.assertRegex(g.stderr, r"Game\.managed:\d+: ")

    def test_each_drift_is_an_error_naming_file_and_line(self):
        self.check_each_is_an_error_naming_file_and_line(self.CASES)

    def test_each_nested_class_or_generic_method_drift_is_an_error_naming_file_and_line(self):
        self.check_each_is_an_error_naming_file_and_line(self.NESTED_AND_GENERIC_METHOD_CASES)

    def test_duplicate_managed_name_across_descriptions(self):
        g = generate("""
            class Twin
            end
            """, extra={"Other.managed": PRELUDE + "class Twin\nend\n"})
        self.assertNotEqual(g.returncode, 0)
        self.assertIn("duplicate managed name Game.Twin", g.stderr)

    def test_duplicate_managed_name_in_another_librarys_descriptions(self):
        # The other library's description is neither generated here nor imported: without the
        # check the two classes would meet as a link error on a generated symbol.
        g = generate("""
            class Twin
            end
            class Single<T>
            end
            """, others={"Other.managed": PRELUDE + "class Lone\nend\nclass Twin\nend\n"})
        self.assertNotEqual(g.returncode, 0)
        self.assertRegex(g.stderr, r"Game\.managed:5: duplicate managed name Game\.Twin \(also at Other\.managed:6, "
                                   r"a description of another library\)")
        g = generate("class Single<T>\nend\n", others={"Other.managed": PRELUDE + "class Single<T>\nend\n"})
        self.assertIn("duplicate managed name Game.Single`1", g.stderr)
        # Other libraries' own names, and an extern declaration of one, are no clash.
        g = generate("""
            extern class Game.Lone = ::Game::Lone
            class Twin
            end
            """, others={"Other.managed": PRELUDE + "class Lone\nend\n"})
        self.assertEqual(g.returncode, 0, g.stderr)

    def test_native_holders_without_managed_references_pass(self):
        g = generate("""
            class Unit
              cpp: static std::vector<int> Levels();
              cpp: static TracedVector<Unit*> Squad();
              cpp: static std::function<void(int)> Counter();
              cpp: static inline thread_local int s_Depth = 0;
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)

    def test_a_hand_kept_header_beside_its_description_is_refused(self):
        g = generate("class Plain\nend\n", extra={"Game.h": "// stale\n"})
        self.assertNotEqual(g.returncode, 0)
        self.assertIn("remove the hand-kept header", g.stderr)

    def test_a_description_with_generics_the_build_does_not_see_is_refused(self):
        g = generate("""
            class Box<T>
            end
            """, without_generic_halves=True)
        self.assertNotEqual(g.returncode, 0)
        self.assertIn("the build does not compile its generic halves", g.stderr)
        g = generate("class Plain\nend\n", without_generic_halves=True)
        self.assertEqual(g.returncode, 0, g.stderr)


# --- compile-time checks --------------------------------------------------------------------------

class CompileTimeChecks(unittest.TestCase):
    """What the generated header makes the C++ compiler refuse."""

    PROBE = """
        class Probe
          int x
          static extern int get_x()
          extern float Scale(ref float value, Probe other, Mode mode)
          extern string get_name()
          static extern void Place(IntPtr native, Probe[] others)
          ctor(int start) { x = start; }
        end
        enum Mode : int
          Off = 0
        end
        class Plain
          int y
        end
        """
    FITTING = """
        #include "Game.h"
        #include "Runtime/Scripting/InternalCalls.h"
        namespace {
        int32_t GetX() { return 1; }
        // The receiver as any managed object, ref as const, an enum as its integer.
        float Scale(ManagedObject*, const float& value, Game::Probe*, int32_t) { return value; }
        ManagedObject* GetName(Game::Probe*) { return nullptr; }
        struct NativeThing;
        void Place(NativeThing*, ManagedArray*) {}
        }  // namespace
        VELTO_INTERNAL_CALL("Game.Probe::get_x", GetX);
        VELTO_INTERNAL_CALL("Game.Probe::Scale(System.Single&,Game.Probe,Game.Mode)", Scale);
        VELTO_INTERNAL_CALL("Game.Probe::get_name", GetName);
        VELTO_INTERNAL_CALL("Game.Probe::Place", Place);
        Game::Probe* Made() { return RuntimeApi::New<Game::Probe>(3); }
        Game::Plain* MadePlain() { return RuntimeApi::New<Game::Plain>(); }
        """

    def test_fitting_native_functions_and_constructor_calls_build(self):
        g = generate(self.PROBE)
        self.assertEqual(g.returncode, 0, g.stderr)
        result = compile_against(g, self.FITTING)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_native_function_of_another_type_does_not_build(self):
        g = generate(self.PROBE)
        self.assertEqual(g.returncode, 0, g.stderr)
        cases = [
            ("another result and parameters", 'double Wrong(ManagedString*) { return 0; }\n'
                                              'VELTO_INTERNAL_CALL("Game.Probe::get_x", Wrong);'),
            ("a missing receiver", 'float Wrong(float&, Game::Probe*, int32_t) { return 0; }\n'
                                   'VELTO_INTERNAL_CALL("Game.Probe::Scale", Wrong);'),
            ("a value for a ref", 'float Wrong(ManagedObject*, float, Game::Probe*, int32_t) { return 0; }\n'
                                  'VELTO_INTERNAL_CALL("Game.Probe::Scale", Wrong);'),
            ("an unrelated managed class", 'float Wrong(ManagedObject*, float&, Game::Plain*, int32_t) { return 0; }\n'
                                           'VELTO_INTERNAL_CALL("Game.Probe::Scale", Wrong);'),
            ("a float for an enum", 'float Wrong(ManagedObject*, float&, Game::Probe*, float) { return 0; }\n'
                                    'VELTO_INTERNAL_CALL("Game.Probe::Scale", Wrong);'),
            ("a native result for a string", 'int64_t Wrong(Game::Probe*) { return 0; }\n'
                                             'VELTO_INTERNAL_CALL("Game.Probe::get_name()", Wrong);')]
        # Every wrong registration in one source (each its own function): the compiler refuses
        # each one at its own line.
        source, lines = '#include "Game.h"\n#include "Runtime/Scripting/InternalCalls.h"\n', {}
        for i, (name, registration) in enumerate(cases):
            function, call = registration.replace("Wrong", f"Wrong{i}").split("\n")
            source += f"namespace {{\n{function}\n}}\n"
            lines[name] = source.count("\n") + 1
            source += call + "\n"
        result = compile_against(g, source)
        self.assertNotEqual(result.returncode, 0, "built")
        refused = errors_by_line(result.stderr)
        for name, line in lines.items():
            with self.subTest(name):
                self.assertIn("the native function does not fit the internal call its description declares",
                              refused.get(line, ""), f"{name}: built")

    def test_a_registration_that_sees_no_declaration_does_not_build_unless_it_says_so(self):
        g = generate(self.PROBE)
        self.assertEqual(g.returncode, 0, g.stderr)
        body = ('#include "Runtime/Scripting/InternalCalls.h"\n'
                'namespace {\nint32_t GetX() { return 1; }\n}\n')
        unseen = compile_against(g, body + 'VELTO_INTERNAL_CALL("Game.Probe::get_x", GetX);')
        self.assertNotEqual(unseen.returncode, 0, "built without the declaring header")
        self.assertIn("no description this source sees declares the internal call", unseen.stderr)
        undeclared = compile_against(g, '#include "Game.h"\n' + body + 'VELTO_INTERNAL_CALL("Game.Probe::get_y", GetX);')
        self.assertNotEqual(undeclared.returncode, 0, "built under a name nothing declares")
        probe = compile_against(g, body + 'VELTO_UNDECLARED_INTERNAL_CALL("Game.Probe::get_y", GetX);')
        self.assertEqual(probe.returncode, 0, probe.stderr)

    def test_new_without_arguments_of_a_class_whose_constructors_take_some_does_not_build(self):
        g = generate(self.PROBE + """
            class Derived : Probe
              ctor() : base(1) {}
            end
            class Inheriting : Probe
            end
            """)
        self.assertEqual(g.returncode, 0, g.stderr)
        # Both refusals in one source: the compiler refuses each at its own line.
        cases = [("its own constructor takes parameters", "Game::Probe"),
                 ("it inherits only constructors with parameters", "Game::Inheriting")]
        source = '#include "Game.h"\n' + "".join(f"auto* Made{i}() {{ return RuntimeApi::New<{target}>(); }}\n"
                                                   for i, (_, target) in enumerate(cases))
        result = compile_against(g, source)
        self.assertNotEqual(result.returncode, 0, "built")
        refused = errors_by_line(result.stderr)
        for i, (name, _) in enumerate(cases):
            with self.subTest(name):
                self.assertIn("T has no parameterless Ctor", refused.get(i + 2, ""), f"{name}: built")
        result = compile_against(g, '#include "Game.h"\nauto* Made() { return RuntimeApi::New<Game::Derived>(); }\n')
        self.assertEqual(result.returncode, 0, result.stderr)


# --- the groups ctest runs side by side -----------------------------------------------------------

# The slow cases run as ctest entries of their own, side by side (tests/CMakeLists.txt makes one
# entry per group, "--list-groups"): a group holds the cases whose Class or Class.method name it
# lists, the first group that lists a case takes it, and "Others" holds every case no group lists.
GROUPS = {
    "Drift": ["DriftFailsTheBuild.test_each_drift_is_an_error_naming_file_and_line"],
    "NestedDrift": ["DriftFailsTheBuild.test_each_nested_class_or_generic_method_drift_is_an_error_naming_file_and_line"],
    "NativeFunctions": ["CompileTimeChecks.test_a_native_function_of_another_type_does_not_build"],
    "CompileTime": ["CompileTimeChecks"],
}


def group_of(test):
    name = f"{type(test).__name__}.{test._testMethodName}"
    for group, listed in GROUPS.items():
        if any(name == entry or name.startswith(entry + ".") for entry in listed):
            return group
    return "Others"


def cases_of(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from cases_of(test)
        else:
            yield test


def main(argv):
    if argv[:1] == ["--list-groups"]:
        print(";".join(list(GROUPS) + ["Others"]))
        return 0
    if len(argv) == 2 and argv[0] == "--group":
        if argv[1] not in list(GROUPS) + ["Others"]:
            print(f"error: no group {argv[1]} (--list-groups names them)", file=sys.stderr)
            return 2
        every = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
        suite = unittest.TestSuite(test for test in cases_of(every) if group_of(test) == argv[1])
        if suite.countTestCases() == 0:
            print(f"error: group {argv[1]} holds no case", file=sys.stderr)
            return 2
        return 0 if unittest.TextTestRunner(verbosity=1).run(suite).wasSuccessful() else 1
    unittest.main(argv=[sys.argv[0]] + argv)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
