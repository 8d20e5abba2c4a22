package quillstone.world.forge;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Properties;

/**
 * What every installer processor of the test world shares: reading "--key value" arguments,
 * checking that its class path holds the libraries its profile lists, reading and writing files.
 * Every output is a plain function of the inputs, so the generator knows its SHA-1 in advance.
 */
final class Tool {
    private final String name;
    private final Map<String, List<String>> options = new HashMap<String, List<String>>();

    Tool(String name, String[] args) {
        this.name = name;
        for (int i = 0; i < args.length; i++) {
            if (!args[i].startsWith("--")) {
                fail(4, "unexpected argument " + args[i]);
            }
            String key = args[i];
            String value = "";
            if (i + 1 < args.length && !args[i + 1].startsWith("--")) {
                value = args[++i];
            }
            List<String> values = options.get(key);
            if (values == null) {
                values = new ArrayList<String>();
                options.put(key, values);
            }
            values.add(value);
        }
        System.out.println("processor " + name + ": " + args.length + " arguments");
        requireClassPath();
    }

    /** The value of a required option. */
    String get(String key) {
        List<String> values = options.get(key);
        if (values == null || values.get(0).isEmpty()) {
            fail(4, "missing " + key);
        }
        return values.get(0);
    }

    /** Ends the processor with a message on standard error. */
    void fail(int code, String message) {
        System.err.println("processor " + name + ": " + message);
        System.exit(code);
    }

    /** The libraries named by the jar's qls-processor.properties must be on the class path. */
    private void requireClassPath() {
        Properties p = new Properties();
        InputStream in = Tool.class.getResourceAsStream("/qls-processor.properties");
        if (in == null) {
            return;
        }
        try {
            p.load(in);
            in.close();
        } catch (IOException e) {
            fail(2, "cannot read qls-processor.properties: " + e);
        }
        for (String cls : p.getProperty("requires", "").split(",")) {
            if (cls.isEmpty()) {
                continue;
            }
            try {
                Class.forName(cls, false, Tool.class.getClassLoader());
            } catch (Throwable t) {
                fail(2, "class path lacks " + cls);
            }
        }
    }

    byte[] read(String path) {
        try {
            InputStream in = new FileInputStream(path);
            try {
                return readAll(in);
            } finally {
                in.close();
            }
        } catch (IOException e) {
            fail(5, "cannot read " + path + ": " + e);
            return null;
        }
    }

    static byte[] readAll(InputStream in) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        byte[] buf = new byte[8192];
        for (int n; (n = in.read(buf)) > 0; ) {
            out.write(buf, 0, n);
        }
        return out.toByteArray();
    }

    void write(String path, byte[]... parts) {
        File f = new File(path);
        File parent = f.getAbsoluteFile().getParentFile();
        if (parent != null && !parent.isDirectory() && !parent.mkdirs()) {
            fail(6, "cannot create " + parent);
        }
        try {
            OutputStream out = new FileOutputStream(f);
            try {
                for (byte[] p : parts) {
                    out.write(p);
                }
            } finally {
                out.close();
            }
        } catch (IOException e) {
            fail(6, "cannot write " + path + ": " + e);
        }
        System.out.println("processor " + name + ": wrote " + path);
    }

    static byte[] utf8(String s) {
        return s.getBytes(StandardCharsets.UTF_8);
    }
}
