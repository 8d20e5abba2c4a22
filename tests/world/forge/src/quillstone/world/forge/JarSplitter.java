package quillstone.world.forge;

/** The "jarsplitter" processor: slim and extra jars of the client (here: copies of it). */
public final class JarSplitter {
    public static void main(String[] args) {
        Tool t = new Tool("jarsplitter", args);
        byte[] client = t.read(t.get("--input"));
        t.read(t.get("--srg"));
        t.write(t.get("--slim"), client);
        t.write(t.get("--extra"), client);
    }
}
