package quillstone.world;

import java.io.BufferedOutputStream;
import java.io.File;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Properties;
import java.util.TreeSet;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

/**
 * The game of the test world. It prints what the launcher gave it, checks what the launcher
 * installed, writes a log the way the real game does (plain lines, then log4j XML events when a
 * logging configuration was passed) and ends with a chosen exit code.
 *
 * Knobs, each read from a game argument, else a system property, else an environment variable:
 *   --qls-exit N     qls.exit    QLS_GAME_EXIT    exit code (default 0, or 70 when a check failed)
 *   --qls-sleep S    qls.sleep   QLS_GAME_SLEEP   sleep S seconds before exiting ("forever" to wait for a kill)
 *   --qls-lines N    qls.lines   QLS_GAME_LINES   print N numbered lines before exiting
 *   --qls-xml MODE   qls.xml     QLS_GAME_XML     on, off or broken (default: on when a log4j configuration is set)
 */
public final class Game {
    /** Exit code when a check failed and no code was asked for. */
    static final int CHECK_FAILED = 70;

    private static final OutputStream OUT =
        new BufferedOutputStream(new FileOutputStream(FileDescriptor.out), 8192);

    private final String entry;
    private final String[] args;
    private final Properties expect = new Properties();
    private final List<String> failed = new ArrayList<String>();

    private Game(String entry, String[] args) {
        this.entry = entry;
        this.args = args;
    }

    public static void main(String[] args) {
        start(Game.class.getName(), args);
    }

    /** Runs the game for one of the entry classes and ends the process. */
    public static void start(String entry, String[] args) {
        int code;
        try {
            code = new Game(entry, args).run();
        } catch (Throwable t) {
            line("game: crashed: " + t);
            code = 71;
        }
        flush();
        System.exit(code);
    }

    private int run() throws InterruptedException {
        loadExpectations();
        line("game: quillstone test world game");
        line("game.entry=" + entry);
        line("game.version=" + expect.getProperty("version", ""));
        for (String a : args) {
            line("arg=" + a);
        }
        line("user.dir=" + prop("user.dir"));
        line("java.library.path=" + prop("java.library.path"));
        line("java.class.path=" + prop("java.class.path"));
        line("launcher.brand=" + prop("minecraft.launcher.brand"));
        line("launcher.version=" + prop("minecraft.launcher.version"));
        printProperties();

        checkMarkers();
        checkNatives();
        checkAssets();
        checkLogConfig();
        if (failed.isEmpty()) {
            line("checks: ok");
        } else {
            line("checks: FAILED " + join(failed));
        }

        line("[main/WARN]: test world warning line");
        line("[main/ERROR]: test world error line");
        line("[main/SEVERE]: test world severe line");
        // Latin-1 bytes: not valid UTF-8.
        raw(new byte[] {'n', 'o', 'n', '-', 'u', 't', 'f', '8', ':', ' ', 'c', 'a', 'f', (byte) 0xE9, '\n'});

        String xml = option("--qls-xml", "qls.xml", "QLS_GAME_XML");
        if (xml == null) {
            xml = System.getProperty("log4j.configurationFile") != null ? "on" : "off";
        }
        if (xml.equals("on") || xml.equals("broken")) {
            printXml(xml.equals("broken"));
        }

        String lines = option("--qls-lines", "qls.lines", "QLS_GAME_LINES");
        if (lines != null) {
            int n = Integer.parseInt(lines.trim());
            for (int i = 1; i <= n; i++) {
                line("qls line " + i + "/" + n);
            }
        }

        String sleep = option("--qls-sleep", "qls.sleep", "QLS_GAME_SLEEP");
        if (sleep != null) {
            line("game: sleeping " + sleep);
            flush();
            if (sleep.equals("forever")) {
                while (true) {
                    Thread.sleep(60000L);
                }
            }
            Thread.sleep(Long.parseLong(sleep.trim()) * 1000L);
        }

        String exit = option("--qls-exit", "qls.exit", "QLS_GAME_EXIT");
        int code = exit != null ? Integer.parseInt(exit.trim()) : (failed.isEmpty() ? 0 : CHECK_FAILED);
        line("game: exit " + code);
        return code;
    }

    // ---- what the launcher gave -------------------------------------------------------------

    private void printProperties() {
        String[] known = {
            "http.proxyHost", "http.proxyPort", "java.util.Arrays.useLegacyMergeSort",
            "log4j.configurationFile", "java.io.tmpdir"
        };
        TreeSet<String> names = new TreeSet<String>();
        for (String k : known) {
            names.add(k);
        }
        for (String k : System.getProperties().stringPropertyNames()) {
            if (k.startsWith("qls.")) {
                names.add(k);
            }
        }
        for (String k : names) {
            String v = System.getProperty(k);
            if (v != null) {
                line("property " + k + "=" + v);
            }
        }
    }

    private void loadExpectations() {
        InputStream in = Game.class.getResourceAsStream("/qls-world.properties");
        if (in == null) {
            return;
        }
        try {
            expect.load(in);
            in.close();
        } catch (IOException e) {
            line("game: cannot read expectations: " + e);
        }
    }

    // ---- checks -----------------------------------------------------------------------------

    private void checkMarkers() {
        List<String> wanted = list(expect.getProperty("markers", ""));
        for (String jar : prop("java.class.path").split(File.pathSeparator)) {
            String name = markerOf(jar);
            if (name != null && !wanted.contains(name)) {
                wanted.add(name);
            }
        }
        List<String> missing = new ArrayList<String>();
        for (String cls : wanted) {
            try {
                Class.forName(cls, false, Game.class.getClassLoader());
            } catch (Throwable t) {
                missing.add(cls);
            }
        }
        report("marker", missing.isEmpty(), missing.isEmpty()
            ? wanted.size() + " classes loaded" : "missing " + join(missing));
    }

    /** The marker class named inside a library jar, or null. */
    private static String markerOf(String jar) {
        if (!jar.endsWith(".jar") || !new File(jar).isFile()) {
            return null;
        }
        try {
            ZipFile z = new ZipFile(jar);
            try {
                ZipEntry e = z.getEntry("META-INF/qls-marker");
                if (e == null) {
                    return null;
                }
                InputStream in = z.getInputStream(e);
                byte[] b = new byte[(int) e.getSize()];
                int off = 0;
                while (off < b.length) {
                    int n = in.read(b, off, b.length - off);
                    if (n < 0) {
                        break;
                    }
                    off += n;
                }
                in.close();
                return new String(b, 0, off, StandardCharsets.UTF_8).trim();
            } finally {
                z.close();
            }
        } catch (IOException e) {
            return null;
        }
    }

    private void checkNatives() {
        if (!expect.containsKey("natives")) {
            return;
        }
        String path = prop("java.library.path");
        File dir = new File(path.split(File.pathSeparator)[0]);
        if (!dir.isDirectory()) {
            report("natives", false, "no directory " + dir);
            return;
        }
        List<String> problems = new ArrayList<String>();
        List<String> wanted = list(expect.getProperty("natives", ""));
        for (String so : wanted) {
            if (!new File(dir, so).isFile()) {
                problems.add("missing " + so);
            }
        }
        for (String bad : list(expect.getProperty("natives.forbidden", ""))) {
            if (new File(dir, bad).exists()) {
                problems.add("extracted " + bad);
            }
            File parent = dir.getParentFile();
            if (parent != null && new File(parent, bad).exists()) {
                problems.add("escaped " + bad);
            }
        }
        File[] children = dir.listFiles();
        if (children != null) {
            for (File f : children) {
                if (f.isDirectory()) {
                    problems.add("directory " + f.getName());
                }
            }
        }
        report("natives", problems.isEmpty(), problems.isEmpty()
            ? (wanted.isEmpty() ? "none expected" : join(wanted)) : join(problems));
    }

    private void checkAssets() {
        String kind = expect.getProperty("assets");
        if (kind == null || kind.equals("none")) {
            return;
        }
        String assetsDir = argAfter("--assetsDir");
        String gameDir = argAfter("--gameDir");
        if (gameDir == null) {
            gameDir = prop("user.dir");
        }
        List<String> problems = new ArrayList<String>();
        if (kind.equals("index")) {
            String index = argAfter("--assetIndex");
            if (assetsDir == null || index == null) {
                problems.add("no --assetsDir/--assetIndex");
            } else {
                if (!new File(assetsDir, "indexes/" + index + ".json").isFile()) {
                    problems.add("no index " + index);
                }
                String sample = expect.getProperty("assets.sample", "");
                if (!sample.isEmpty() && !new File(assetsDir, "objects/" + sample).isFile()) {
                    problems.add("no object " + sample);
                }
            }
        } else {
            String sample = expect.getProperty("assets.path", "");
            if (assetsDir != null && !new File(assetsDir, sample).isFile()) {
                problems.add("no virtual " + sample);
            }
            if (kind.equals("resources") && !new File(gameDir, "resources/" + sample).isFile()) {
                problems.add("no resource " + sample);
            }
        }
        report("assets", problems.isEmpty(), problems.isEmpty() ? kind : join(problems));
    }

    private void checkLogConfig() {
        if (!"yes".equals(expect.getProperty("logconfig"))) {
            return;
        }
        String file = System.getProperty("log4j.configurationFile");
        boolean ok = file != null && new File(file).isFile();
        report("logconfig", ok, ok ? file : "missing " + file);
    }

    private void report(String name, boolean ok, String detail) {
        if (!ok) {
            failed.add(name);
        }
        line("check " + name + ": " + (ok ? "ok" : "FAILED") + " (" + detail + ")");
    }

    // ---- the log4j XML log ------------------------------------------------------------------

    private static void printXml(boolean broken) {
        String game = "quillstone.world.Game";
        line("<log4j:Event logger=\"" + game + "\" timestamp=\"1700000000000\" level=\"INFO\" thread=\"Render thread\">");
        line("  <log4j:Message><![CDATA[Test world game started]]></log4j:Message>");
        line("</log4j:Event>");
        line("");
        if (broken) {
            line("<log4j:Event logger=\"" + game + "\" level=\"INFO\" <<not xml>> thread=\"main\">");
            line("after the syntax error");
        }
        line("<log4j:Event logger=\"" + game + "\" timestamp=\"1700000000100\" level=\"INFO\" thread=\"main\">"
            + "<log4j:Message><![CDATA[single line event]]></log4j:Message></log4j:Event>");
        line("<log4j:Event logger=\"quillstone.world.Split\"");
        line("    timestamp=\"1700000000200\" level=\"WARN\" thread=\"Worker-1\">");
        line("  <log4j:Message><![CDATA[event split over lines]]></log4j:Message>");
        line("</log4j:Event>");
        line("<log4j:Event logger=\"" + game + "\" timestamp=\"1700000000300\" level=\"INFO\" thread=\"main\">");
        line("  <log4j:Message><![CDATA[first line of message");
        line("second line of message]]></log4j:Message>");
        line("</log4j:Event>");
        line("<log4j:Event logger=\"" + game + "\" timestamp=\"1700000000400\" level=\"ERROR\" thread=\"main\">");
        line("  <log4j:Message><![CDATA[event with a throwable]]></log4j:Message>");
        line("  <log4j:Throwable><![CDATA[java.lang.IllegalStateException: test world failure");
        line("\tat quillstone.world.Game.run(Game.java:1)");
        line("\tat quillstone.world.Game.main(Game.java:1)");
        line("]]></log4j:Throwable>");
        line("</log4j:Event>");
        line("<log4j:Event logger=\"" + game + "\" timestamp=\"1700000000500\" level=\"NOTICE\" thread=\"main\">"
            + "<log4j:Message><![CDATA[unknown level]]></log4j:Message></log4j:Event>");
        line("<log4j:Event logger=\"" + game + "\" timestamp=\"soon\" level=\"FATAL\" thread=\"main\">"
            + "<log4j:Message><![CDATA[bad timestamp]]></log4j:Message></log4j:Event>");
        line("plain text after xml");
        line("<log4j:Event logger=\"" + game + "\" timestamp=\"1700000000600\" level=\"DEBUG\" thread=\"main\">"
            + "<log4j:Message><![CDATA[last xml event]]></log4j:Message></log4j:Event>");
    }

    // ---- helpers ----------------------------------------------------------------------------

    /** A knob: game argument first, then system property, then environment variable. */
    private String option(String arg, String property, String env) {
        String v = argAfter(arg);
        if (v == null) {
            v = System.getProperty(property);
        }
        if (v == null) {
            v = System.getenv(env);
        }
        return v == null || v.isEmpty() ? null : v;
    }

    private String argAfter(String name) {
        for (int i = 0; i + 1 < args.length; i++) {
            if (args[i].equals(name)) {
                return args[i + 1];
            }
        }
        return null;
    }

    private static String prop(String name) {
        String v = System.getProperty(name);
        return v == null ? "" : v;
    }

    private static List<String> list(String csv) {
        List<String> out = new ArrayList<String>();
        for (String s : csv.split(",")) {
            if (!s.trim().isEmpty()) {
                out.add(s.trim());
            }
        }
        return out;
    }

    private static String join(List<String> items) {
        StringBuilder b = new StringBuilder();
        for (String s : items) {
            if (b.length() > 0) {
                b.append(", ");
            }
            b.append(s);
        }
        return b.toString();
    }

    static void line(String text) {
        raw((text + "\n").getBytes(StandardCharsets.UTF_8));
    }

    private static void raw(byte[] bytes) {
        try {
            OUT.write(bytes);
        } catch (IOException e) {
            // Nobody is reading any more; the exit code still tells.
        }
    }

    private static void flush() {
        try {
            OUT.flush();
        } catch (IOException e) {
            // Same as above.
        }
    }
}
