package quillstone.world.forge;

/** The "AutoRenamingTool" processor: the input jar renamed by a mappings file (here: copied). */
public final class Renamer {
    public static void main(String[] args) {
        Tool t = new Tool("renamer", args);
        t.read(t.get("--names"));
        t.write(t.get("--output"), t.read(t.get("--input")));
    }
}
