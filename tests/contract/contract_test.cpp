// The plug-in contract that every module file in the host root keeps: its dynamic exports, how
// it loads and unloads, what its four entry points answer, and its attach and detach hooks.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fleet_test.h"
#include "probe.h"

namespace fs = std::filesystem;

namespace {

// Base of the two trees the tests read: kRoot + "/Modules" for the module files and kRoot +
// "/Config/Vessels" for the class files. It is fixed at compile time by the macro, so the test
// binary looks in the same place whatever its working directory, provided the macro is an absolute
// path.
const std::string kRoot = FLEET_TEST_ROOT;

// The deliverables and the build date each reports.
const std::map<std::string, std::string> kModuleDates = {
    {"mq36", "Jan 24 2012"},      {"mq36_sm1", "Jan 23 2012"},  {"mq36_ev1", "Jan 21 2012"},
    {"mq36_ev2", "Jan 21 2012"},  {"halyard", "Nov 23 2011"},   {"tz49_east", "Dec 25 2011"},
    {"tz49_west", "Dec 25 2011"}, {"pad_beacon", "Oct 31 2011"},
};

// Compared as a whole set, so a missing export fails as surely as an extra one. The probe test
// copies it and adds the hooks of each probe.
const std::set<std::string> kEntryPoints = {"GetModuleVersion", "ModuleDate", "ovcExit", "ovcInit"};

#ifdef _WIN32
const char* const kModuleSuffix = ".dll";
#else
const char* const kModuleSuffix = ".so";
#endif

// For example, "mq36" gives kRoot + "/Modules/mq36.so" outside Windows. The name carries neither
// directory nor suffix.
std::string ModulePath(const std::string& name) { return kRoot + "/Modules/" + name + kModuleSuffix; }

// Test-only modules (the probes) carry exports of their own and are checked by their own tests.
bool IsTestModule(const std::string& name) { return name.rfind("hosttest_", 0) == 0; }

std::vector<std::string> ModuleFilesPresent() {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code overload a missing Modules directory gives an empty list instead of an
    // exception. That matters because ContractModules calls this while the parameterised tests are
    // being registered, before any test could report the problem.
    for (const fs::directory_entry& e : fs::directory_iterator(kRoot + "/Modules", ec)) {
        if (e.path().extension() != kModuleSuffix) continue;
        std::string name = e.path().stem().string();
        if (!IsTestModule(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The deliverables, whether built or not, and any other module file that is present.
std::vector<std::string> ContractModules() {
    // The set drops the duplicates that arise when a deliverable is also found on disk. Starting
    // from the table means that a deliverable that was not built still gets its tests, and these
    // fail in SetUp instead of vanishing from the run.
    std::set<std::string> names;
    for (const auto& m : kModuleDates) names.insert(m.first);
    for (const std::string& n : ModuleFilesPresent()) names.insert(n);
    return {names.begin(), names.end()};
}

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 can have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    // "\r" counts as blank so that a cfg file with CRLF line ends, read where getline strips only
    // "\n", still yields a clean module name.
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    // Both positions are inclusive, hence the + 1: " ab " has a = 1 and b = 2, so two characters
    // are kept. The early return above covers blank text, where both would be npos.
    return s.substr(a, b - a + 1);
}

// The vessel classes whose cfg names this module, as class names relative to Config/Vessels.
std::vector<std::string> ClassesOfModule(const std::string& module) {
    std::vector<std::string> classes;
    const fs::path base = kRoot + "/Config/Vessels";
    std::error_code ec;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(base, ec)) {
        if (!e.is_regular_file() || Lower(e.path().extension().string()) != ".cfg") continue;
        std::ifstream in(e.path());
        std::string line;
        while (std::getline(in, line)) {
            // Cuts the comment before looking for "=", so an entry that is commented out does not
            // count. Without a ";" find returns npos and substr keeps the whole line.
            line = line.substr(0, line.find(';'));
            size_t eq = line.find('=');
            // The key is matched without regard to case, but the value below must equal the module
            // name exactly, since it is compared with the stem of a file name.
            if (eq == std::string::npos || Lower(Trim(line.substr(0, eq))) != "module") continue;
            if (Trim(line.substr(eq + 1)) == module) {
                // Turns the file's path into the class name that create_vessel takes:
                // Config/Vessels/hosttest/probe.cfg becomes "hosttest/probe". generic_string keeps
                // the forward slash on Windows too.
                fs::path rel = fs::relative(e.path(), base);
                rel.replace_extension();
                classes.push_back(rel.generic_string());
            }
        }
    }
    // Directory iteration has no specified order; sorting keeps the order of the classes, and so
    // of the test's traces, the same from run to run.
    std::sort(classes.begin(), classes.end());
    return classes;
}

#ifndef _WIN32
// (On Windows, tests/windows checks the export table of each DLL.)
struct DynSymbol {
    std::string name;
    // One of the STB_ values from elf.h. The tests use it to leave out local symbols and to spot
    // GNU unique ones.
    unsigned bind;
    // False for a symbol the library imports, which has a table entry but is no export.
    bool defined;
    bool visible;   // default or protected visibility
};

// The dynamic symbol table of a 64-bit ELF shared object, read from the file itself.
bool ReadDynamicSymbols(const std::string& path, std::vector<DynSymbol>* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The range test subtracts instead of adding so that a huge offset or length from a damaged
    // file cannot wrap round. With 100 bytes of data, offset 90 and length 20, it compares 20 with
    // 10 and refuses. The first half keeps the subtraction from going below zero.
    auto fits = [&](std::uint64_t off, std::uint64_t len) { return off <= data.size() && len <= data.size() - off; };
    // The comma operator stores the message and then yields false, so each refusal stays a single
    // return statement.
    if (!fits(0, sizeof(Elf64_Ehdr))) return *error = "file too short", false;
    Elf64_Ehdr eh;
    // Headers and symbols are copied out with memcpy, not read through a cast pointer, because the
    // offsets come from the file and need not suit the alignment of the structures.
    std::memcpy(&eh, data.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        return *error = "not a 64-bit ELF file", false;
    // The entry size must match the structure because the table is copied as one array. Widening
    // e_shnum first makes the product a 64-bit one.
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || !fits(eh.e_shoff, std::uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr)))
        return *error = "bad section headers", false;
    std::vector<Elf64_Shdr> sh(eh.e_shnum);
    std::memcpy(sh.data(), data.data() + eh.e_shoff, sh.size() * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& s : sh) {
        if (s.sh_type != SHT_DYNSYM) continue;
        if (s.sh_link >= sh.size() || s.sh_entsize != sizeof(Elf64_Sym) || !fits(s.sh_offset, s.sh_size))
            return *error = "bad dynamic symbol table", false;
        // In a dynamic symbol section sh_link is the index of the string table holding the names.
        // It was checked against the number of sections just above.
        const Elf64_Shdr& strs = sh[s.sh_link];
        if (!fits(strs.sh_offset, strs.sh_size)) return *error = "bad dynamic string table", false;
        // Entry 0 of an ELF symbol table is a reserved null entry, so reading starts at 1.
        for (std::uint64_t i = 1; i < s.sh_size / sizeof(Elf64_Sym); ++i) {
            Elf64_Sym sym;
            std::memcpy(&sym, data.data() + s.sh_offset + i * sizeof(Elf64_Sym), sizeof sym);
            if (sym.st_name >= strs.sh_size) return *error = "bad symbol name", false;
            const char* name = data.data() + strs.sh_offset + sym.st_name;
            unsigned vis = ELF64_ST_VISIBILITY(sym.st_other);
            // strnlen stops at the end of the string table, so a last name without a terminating
            // zero cannot run past it. The check on st_name keeps the remaining length above zero.
            out->push_back({std::string(name, strnlen(name, strs.sh_size - sym.st_name)), static_cast<unsigned>(ELF64_ST_BIND(sym.st_info)),
                            sym.st_shndx != SHN_UNDEF, vis == STV_DEFAULT || vis == STV_PROTECTED});
        }
        return true;
    }
    return *error = "no dynamic symbol table", false;
}

#endif  // !_WIN32

// True while the file is mapped into this process (the host has not really unloaded it).
#ifdef _WIN32
bool Mapped(const std::string& path) {
    // By file name: every module file has a name of its own.
    return GetModuleHandleA(fs::path(path).filename().string().c_str()) != nullptr;
}
#else
bool Mapped(const std::string& path) {
    // RTLD_NOLOAD returns a handle only if the library is already in the process. That handle
    // still adds a reference, so it must be closed again, or this query would itself keep the
    // module mapped and spoil the later checks.
    void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}
#endif

bool LooksLikeDate(const std::string& d) {
    // "Mmm dd yyyy"
    if (d.size() != 11 || d[3] != ' ' || d[6] != ' ') return false;
    if (!std::isupper(static_cast<unsigned char>(d[0]))) return false;
    // In "Oct 31 2011" the letters are at 0 to 2, the day at 4 and 5, the year at 7 to 10. A day
    // below ten needs a leading zero here; a space in its place is refused.
    for (int i : {1, 2}) if (!std::islower(static_cast<unsigned char>(d[i]))) return false;
    for (int i : {4, 5, 7, 8, 9, 10}) if (!std::isdigit(static_cast<unsigned char>(d[i]))) return false;
    return true;
}

class ModuleContract : public FleetTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so a module that was not
        // built gives this one message per test instead of a string of follow-on errors.
        ASSERT_TRUE(fs::exists(ModulePath(GetParam()))) << "module file missing: " << ModulePath(GetParam());
    }
};

TEST(contract_ModuleFiles, AtLeastOneModuleIsBuilt) {
    // Not parameterised, so it also speaks up when the directory is missing or empty.
    EXPECT_FALSE(ModuleFilesPresent().empty()) << "no module file in " << kRoot << "/Modules";
}

#ifndef _WIN32
// The same reading sees the start and end hooks that the probe modules mark DLLCLBK beside the
// four, with no list of exports to keep.
TEST(contract_ModuleFiles, ProbeExportsItsExitHooksBesideTheEntryPoints) {
    const struct {
        const char* module;
        std::set<std::string> extra;
    } probes[] = {
        {"hosttest_probe", {"InitModule", "ExitModule"}},
        {"hosttest_probe_dllexit", {"opcDLLInit", "opcDLLExit"}},
        {"hosttest_probe_both", {"InitModule", "ExitModule", "opcDLLInit", "opcDLLExit"}},
    };
    for (const auto& p : probes) {
        std::vector<DynSymbol> syms;
        std::string err;
        ASSERT_TRUE(ReadDynamicSymbols(ModulePath(p.module), &syms, &err)) << err;
        std::set<std::string> exported, want = kEntryPoints;
        want.insert(p.extra.begin(), p.extra.end());
        for (const DynSymbol& s : syms)
            if (s.defined && s.visible && s.bind != STB_LOCAL) exported.insert(s.name);
        EXPECT_EQ(exported, want) << p.module;
    }
}

TEST_P(ModuleContract, ExportsExactlyTheFourEntryPoints) {
    std::vector<DynSymbol> syms;
    std::string err;
    ASSERT_TRUE(ReadDynamicSymbols(ModulePath(GetParam()), &syms, &err)) << err;
    std::set<std::string> exported;
    for (const DynSymbol& s : syms) {
        // A GNU unique symbol, defined or not, pins the library in memory: it could never unload.
        EXPECT_NE(s.bind, unsigned(STB_GNU_UNIQUE)) << "GNU unique symbol " << s.name;
        if (s.defined && s.visible && s.bind != STB_LOCAL) exported.insert(s.name);
    }
    EXPECT_EQ(exported, kEntryPoints);
}

#endif  // !_WIN32

TEST_P(ModuleContract, LoadsAndAnswersItsEntryPoints) {
    const std::string name = GetParam();
    // The host's counters are read before loading and judged by their difference, so calls made by
    // earlier tests in the same process do not matter.
    const long date2int_before = fleet::date2int_calls();
    const size_t initlib_before = fleet::initlib_calls().size();

    std::string err;
    const fleet::Module* m = fleet::load_module(name, &err);
    ASSERT_NE(m, nullptr) << err;
    EXPECT_EQ(fleet::module(name), m);
    ASSERT_NE(m->library, nullptr);

    // The attach hook told the host, once, with this module's instance.
    EXPECT_EQ(m->initlib_calls, 1);
    ASSERT_EQ(fleet::initlib_calls().size(), initlib_before + 1);
    EXPECT_EQ(fleet::initlib_calls().back(), m->instance);

    ASSERT_NE(m->ovcInit, nullptr);
    ASSERT_NE(m->ovcExit, nullptr);
    ASSERT_NE(m->ModuleDate, nullptr);
    ASSERT_NE(m->GetModuleVersion, nullptr);
    for (const char* sym : {"ovcInit", "ovcExit", "ModuleDate", "GetModuleVersion"})
#ifdef _WIN32
        EXPECT_NE(GetProcAddress(static_cast<HMODULE>(m->library), sym), nullptr) << sym;
#else
        EXPECT_NE(dlsym(m->library, sym), nullptr) << sym;
#endif

    const char* date = m->ModuleDate();
    ASSERT_NE(date, nullptr);
    auto known = kModuleDates.find(name);
    if (known != kModuleDates.end()) {
        EXPECT_STREQ(date, known->second.c_str());
    } else {
        EXPECT_TRUE(LooksLikeDate(date)) << date;
    }
    // EXPECT_EQ on two char pointers compares addresses, not text: a second call must return the
    // very same string.
    EXPECT_EQ(m->ModuleDate(), date) << "the date is constant text";

    // The interface version is computed once, by the host's Date2Int, and then kept.
    EXPECT_EQ(m->GetModuleVersion(), 100830);
    EXPECT_EQ(m->GetModuleVersion(), 100830);
    EXPECT_EQ(fleet::date2int_calls() - date2int_before, 1);

    // ovcExit with a null pointer does nothing: the module stays loaded and usable.
    m->ovcExit(nullptr);
    EXPECT_EQ(fleet::module(name), m);
    EXPECT_EQ(m->vessels, 0);
    EXPECT_EQ(m->GetModuleVersion(), 100830);
}

TEST_P(ModuleContract, UnloadsAndLoadsAgain) {
    const std::string name = GetParam();
    const std::string path = ModulePath(name);
    // The second round shows that unloading left nothing behind which would stop a new load or
    // keep old state. The Module pointer is fetched anew each time and not used after
    // unload_module.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const long date2int_before = fleet::date2int_calls();
        const size_t initlib_before = fleet::initlib_calls().size();
        std::string err;
        const fleet::Module* m = fleet::load_module(name, &err);
        ASSERT_NE(m, nullptr) << err;
        EXPECT_TRUE(Mapped(path));
        EXPECT_EQ(m->initlib_calls, 1);
        EXPECT_EQ(fleet::initlib_calls().size(), initlib_before + 1) << "the attach hook ran again";
        // A fresh copy: its version cache starts empty again.
        EXPECT_EQ(m->GetModuleVersion(), 100830);
        EXPECT_EQ(fleet::date2int_calls() - date2int_before, 1);

        ASSERT_TRUE(fleet::unload_module(name));
        EXPECT_EQ(fleet::module(name), nullptr);
        EXPECT_FALSE(Mapped(path)) << "still mapped after unloading";
    }
    EXPECT_FALSE(fleet::unload_module(name)) << "not loaded";
}

TEST_P(ModuleContract, CreatesAndDestroysItsVesselsThroughTheHost) {
    const std::string name = GetParam();
    const std::vector<std::string> classes = ClassesOfModule(name);
    // Without this check a module that no class names would pass, as the loop below would have
    // nothing to do.
    ASSERT_FALSE(classes.empty()) << "no class cfg under Config/Vessels names Module = " << name;
    for (const std::string& cls : classes) {
        SCOPED_TRACE("class " + cls);
        const std::string vname = "contract_" + name;
        OBJHANDLE h = fleet::create_vessel(vname, cls);
        ASSERT_NE(h, nullptr);
        fleet::Vessel* v = fleet::vessel(h);
        ASSERT_NE(v, nullptr);
        // Nothing here loads the module explicitly; creating the vessel must have done it.
        const fleet::Module* m = fleet::module(name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(v->module, m);
        EXPECT_FALSE(v->plain) << "ovcInit made no object";
        ASSERT_NE(v->iface, nullptr);
        EXPECT_EQ(oapiGetVesselInterface(h), v->iface);
        EXPECT_EQ(v->iface->GetHandle(), h);
        EXPECT_STREQ(v->iface->GetName(), vname.c_str());
        EXPECT_EQ(m->vessels, 1);
        EXPECT_FALSE(fleet::unload_module(name)) << "unloaded under a live vessel";

        fleet::place(h, _V(7.0e6, 0, 0));
        for (int i = 0; i < 5; ++i) fleet::step();
        fleet::step(0);

        EXPECT_TRUE(fleet::delete_vessel(h));
        EXPECT_EQ(fleet::vessel(h), nullptr);
        EXPECT_EQ(oapiGetVesselCount(), 0u);
        // The vessel is gone as soon as it is deleted, but the module is expected to be unloaded
        // only once a further step has run.
        fleet::step(0);
        EXPECT_EQ(fleet::module(name), nullptr) << "still loaded after its last vessel";
        EXPECT_FALSE(Mapped(ModulePath(name)));
    }
}

// The module name becomes the test's name suffix, and GoogleTest accepts only letters, digits and
// underscores there. A module file with a hyphen in its name would break registration.
INSTANTIATE_TEST_SUITE_P(contract, ModuleContract, ::testing::ValuesIn(ContractModules()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The host calls the module's own start hook once after loading it ("InitModule", else
// "opcDLLInit"), before any vessel of it, and its end hook once before unloading it ("ExitModule",
// else "opcDLLExit"), after the last vessel; both with the module's instance.
class ExitHook : public FleetTest {
protected:
    void SetUp() override {
        FleetTest::SetUp();
        link_ = ProbeLink{};
        ProbeLinkSet(&link_);
    }
    void TearDown() override {
        // The base teardown comes first so that a hook running during it still finds a live link_.
        // Clearing the pointer afterwards keeps it from outliving the fixture.
        FleetTest::TearDown();
        ProbeLinkSet(nullptr);
    }
    ProbeLink link_;
};
using contract_ExitHook = ExitHook;

TEST_F(contract_ExitHook, StartAndEndHooksAreCalledOnceEachWithTheInstance) {
    struct Case {
        const char* module;
        int module_hooks;   // InitModule and ExitModule calls expected
        int dll_hooks;      // opcDLLInit and opcDLLExit calls expected
    };
    const Case cases[] = {
        {"hosttest_probe", 1, 0},
        {"hosttest_probe_dllexit", 0, 1},
        {"hosttest_probe_both", 1, 0},   // the newer names are looked up first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        for (int round = 1; round <= 2; ++round) {   // loading again runs the hooks again
            SCOPED_TRACE("round " + std::to_string(round));
            // Assigning a fresh value clears the counts but keeps the object's address, so the
            // pointer registered in SetUp stays valid.
            link_ = ProbeLink{};
            std::string err;
            const fleet::Module* m = fleet::load_module(c.module, &err);
            ASSERT_NE(m, nullptr) << err;
            // Copied before unloading, because the end hook's instance is compared after the
            // Module record may be gone.
            const HINSTANCE instance = m->instance;
            EXPECT_EQ(m->initlib_calls, 1);
            EXPECT_EQ(m->initmodule_calls, 1);
            EXPECT_EQ(link_.init_module_calls, c.module_hooks);
            EXPECT_EQ(link_.dll_init_calls, c.dll_hooks);
            EXPECT_EQ(link_.init_instance, instance);
            EXPECT_EQ(link_.exit_module_calls + link_.dll_exit_calls, 0) << "called before unloading";

            ASSERT_TRUE(fleet::unload_module(c.module));
            EXPECT_EQ(link_.init_module_calls + link_.dll_init_calls, 1) << "called again at unloading";
            EXPECT_EQ(link_.exit_module_calls, c.module_hooks);
            EXPECT_EQ(link_.dll_exit_calls, c.dll_hooks);
            EXPECT_EQ(link_.exit_instance, instance);
            EXPECT_STREQ(link_.order, "IX");
            EXPECT_FALSE(Mapped(ModulePath(c.module)));
        }
    }
}

TEST_F(contract_ExitHook, StartComesBeforeTheFirstVesselAndEndAfterTheLast) {
    for (int round = 1; round <= 2; ++round) {   // and again when the module is loaded again
        SCOPED_TRACE("round " + std::to_string(round));
        link_ = ProbeLink{};
        OBJHANDLE a = fleet::create_vessel("ProbeA", "hosttest/probe");
        OBJHANDLE b = fleet::create_vessel("ProbeB", "hosttest/probe");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // One start and two creations: the second vessel uses the module already loaded. After
        // both deletions the record grows to "ICCDDX", with the end hook last.
        EXPECT_STREQ(link_.order, "ICC");
        EXPECT_TRUE(oapiDeleteVessel(a));
        EXPECT_TRUE(oapiDeleteVessel(b));
        fleet::step(0);
        EXPECT_EQ(fleet::module("hosttest_probe"), nullptr);
        EXPECT_STREQ(link_.order, "ICCDDX");
    }
}

TEST_F(contract_ExitHook, RunsWhenTheLastVesselOfTheModuleIsGone) {
    OBJHANDLE a = fleet::create_vessel("ProbeA", "hosttest/probe");
    OBJHANDLE b = fleet::create_vessel("ProbeB", "hosttest/probe");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(fleet::module("hosttest_probe"), nullptr);
    EXPECT_EQ(fleet::module("hosttest_probe")->vessels, 2);

    EXPECT_TRUE(oapiDeleteVessel(a));
    // The step gives the host its chance to unload, so the checks that follow prove that one
    // remaining vessel holds the module.
    fleet::step(0);
    ASSERT_NE(fleet::module("hosttest_probe"), nullptr) << "unloaded while ProbeB lives";
    EXPECT_EQ(fleet::module("hosttest_probe")->vessels, 1);
    EXPECT_EQ(link_.exit_module_calls, 0);

    EXPECT_TRUE(oapiDeleteVessel(b));
    fleet::step(0);
    EXPECT_EQ(fleet::module("hosttest_probe"), nullptr);
    EXPECT_EQ(link_.exit_module_calls, 1);
    EXPECT_FALSE(Mapped(ModulePath("hosttest_probe")));
}

}  // namespace
