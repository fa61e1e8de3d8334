// Parses Java sources (syntax only: no class path, no symbol resolution) and
// prints every diagnostic; exits non-zero when there is one.
//   java JavaSyntaxCheck.java <file.java>...
import com.sun.source.util.JavacTask;
import java.io.File;
import java.util.ArrayList;
import java.util.List;
import javax.tools.DiagnosticCollector;
import javax.tools.JavaCompiler;
import javax.tools.JavaFileObject;
import javax.tools.StandardJavaFileManager;
import javax.tools.ToolProvider;

public class JavaSyntaxCheck {
    public static void main(String[] args) throws Exception {
        JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
        DiagnosticCollector<JavaFileObject> diagnostics = new DiagnosticCollector<>();
        StandardJavaFileManager files = compiler.getStandardFileManager(diagnostics, null, null);
        List<File> sources = new ArrayList<>();
        for (String a : args) sources.add(new File(a));
        JavacTask task = (JavacTask) compiler.getTask(null, files, diagnostics, List.of("-proc:none"), null,
                files.getJavaFileObjectsFromFiles(sources));
        task.parse();
        diagnostics.getDiagnostics().forEach(d -> System.out.println(d.toString()));
        System.out.println(diagnostics.getDiagnostics().isEmpty() ? "ok " + args.length + " files" : "problems");
        System.exit(diagnostics.getDiagnostics().isEmpty() ? 0 : 1);
    }
}
