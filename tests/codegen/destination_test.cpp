// Destinations and preview keys computed from a template entry and a table,
// without touching the disk.
#include <gtest/gtest.h>

#include <string>

#include "codegen/codegen.h"

using namespace vintrel;
namespace CodeGenService = codegen::CodeGenService;
using codegen::TplInfo;

namespace {

TEST(Destination, PlaceholdersRootAndConfinement) {
  struct Case {
    std::string pathSrc, nameSrc, module, cls, func;
    bool inside;
    std::string pathDist, nameDist;
  } cases[] = {
      {"resources/template/java/{{.ModuleName}}", "{{.ClassName}}Controller.java.tpl", "system", "SysUser", "user",
       true, "app_gen/codes/java/system", "SysUserController.java"},
      {"resources/template", "README.tpl", "m", "C", "f", true, "app_gen/codes", "README"},
      // The root written with back-slashes is replaced too; on this system a
      // back-slash is an ordinary name character, so "codes\x" would be a
      // sibling of the output root and is refused.
      {"resources\\template\\x", "a.tpl", "m", "C", "f", false, "app_gen/codes\\x", "a"},
      // Plain replacements in the order ModuleName, ClassName, FuncName: a
      // module name holding a later placeholder gets that one filled too.
      {"resources/template/{{.ModuleName}}", "{{.FuncName}}.tpl", "{{.ClassName}}", "K", "{{.ModuleName}}", true,
       "app_gen/codes/K", "{{.ModuleName}}"},
      {"resources/template", "{{.ClassName}}.html.tpl", "m", "", "f", true, "app_gen/codes", ".html"},
      {"resources/template/{{.ModuleName}}", "a.tpl", "../x", "C", "f", false, "app_gen/codes/../x", "a"},
      {"resources/template/a/{{.ModuleName}}", "b.tpl", "../../../etc", "C", "f", false, "", ""},
      {"resources/template/a", "{{.ClassName}}.tpl", "m", "../../../b", "f", false, "", ""},
      {"resources/template/a", "{{.ClassName}}.tpl", "m", "../b", "f", true, "app_gen/codes/a", "../b"},
      {"resources/template", "{{.FuncName}}.tpl", "m", "C", ".", false, "", ""},
      {"resources/template", "{{.FuncName}}.tpl", "m", "C", "/etc/passwd", true, "app_gen/codes", "/etc/passwd"},
      {"elsewhere", "a.tpl", "m", "C", "f", false, "", ""},
  };
  for (const auto& c : cases) {
    store::SysTables t;
    t.ModuleName = c.module;
    t.ClassName = c.cls;
    t.FuncName = c.func;
    TplInfo tpl{c.pathSrc, c.nameSrc, "", ""};
    EXPECT_EQ(CodeGenService::DestinationOf(t, tpl), c.inside) << c.pathSrc << " " << c.nameSrc;
    if (!c.pathDist.empty()) {
      EXPECT_EQ(tpl.pathDist, c.pathDist);
      EXPECT_EQ(tpl.nameDist, c.nameDist);
    }
  }
}

TEST(Destination, AnotherOutputRootConfinesTheSameWay) {
  struct Case {
    std::string root, module;
    bool inside;
    std::string pathDist;
  } cases[] = {
      {"/tmp/out", "system", true, "/tmp/out/java/system"},
      {"/tmp/out/", "system", true, "/tmp/out/java/system"},  // one root, however written
      {"out/./gen", "system", true, "out/gen/java/system"},
      {"/tmp/out", "../..", false, ""},        // climbs to the root's parent
      {"/tmp/out", "../../../x", false, ""},
      {"/tmp/out", "..", true, "/tmp/out/java/.."},  // still the root itself: the directory is allowed
  };
  for (const auto& c : cases) {
    store::SysTables t;
    t.ModuleName = c.module;
    t.ClassName = "C";
    TplInfo tpl{"resources/template/java/{{.ModuleName}}", "{{.ClassName}}.java.tpl", "", ""};
    EXPECT_EQ(CodeGenService::DestinationOf(t, tpl, c.root), c.inside) << c.root << " " << c.module;
    if (!c.pathDist.empty()) EXPECT_EQ(tpl.pathDist, c.pathDist) << c.root << " " << c.module;
  }
}

TEST(Destination, ExtensionOfTheFinalElement) {
  struct Case {
    const char* name;
    const char* ext;
  } cases[] = {
      {"SysUser.html", ".html"}, {"README", ""},     {".html", ".html"},
      {"a.b.c", ".c"},           {"dir.d/file", ""}, {"dir.d/file.go", ".go"},
  };
  for (const auto& c : cases) EXPECT_EQ(codegen::ExtensionOf(c.name), c.ext) << c.name;
}

}  // namespace
