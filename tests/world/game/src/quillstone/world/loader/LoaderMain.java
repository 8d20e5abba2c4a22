package quillstone.world.loader;

import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayList;
import java.util.List;
import java.util.Properties;

/**
 * Entry point of the world's Fabric-family loaders; lives in the loader's library jar. It says which
 * loader started, checks that the loader's own libraries and the game version's intermediary jar are
 * on the class path, then hands over to the game's main class named by that intermediary jar.
 */
public final class LoaderMain {
    /** Exit code when a library of the loader is missing. */
    static final int LOADER_FAILED = 72;

    public static void main(String[] args) throws Throwable {
        Properties loader = load("/qls-loader.properties");
        Properties intermediary = load("/qls-intermediary.properties");
        System.out.println("loader: " + get(loader, "kind") + " " + get(loader, "version"));
        List<String> missing = new ArrayList<String>();
        if (loader == null) {
            missing.add("qls-loader.properties");
        } else {
            for (String cls : loader.getProperty("requires", "").split(",")) {
                if (cls.isEmpty()) {
                    continue;
                }
                try {
                    Class.forName(cls, false, LoaderMain.class.getClassLoader());
                } catch (Throwable t) {
                    missing.add(cls);
                }
            }
        }
        if (intermediary == null) {
            missing.add("intermediary");
        }
        if (!missing.isEmpty()) {
            System.out.println("loader: FAILED missing " + String.join(", ", missing));
            System.out.flush();
            System.exit(LOADER_FAILED);
        }
        System.out.println("loader.game=" + get(intermediary, "game.version"));
        System.out.flush();
        Class<?> game = Class.forName(get(intermediary, "game.main"));
        try {
            game.getMethod("main", String[].class).invoke(null, (Object) args);
        } catch (java.lang.reflect.InvocationTargetException e) {
            throw e.getCause();
        }
    }

    private static String get(Properties p, String key) {
        return p == null ? "?" : p.getProperty(key, "?");
    }

    private static Properties load(String resource) {
        InputStream in = LoaderMain.class.getResourceAsStream(resource);
        if (in == null) {
            return null;
        }
        Properties p = new Properties();
        try {
            p.load(in);
            in.close();
        } catch (IOException e) {
            return null;
        }
        return p;
    }
}
