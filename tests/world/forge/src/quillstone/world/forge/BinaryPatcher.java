package quillstone.world.forge;

import java.nio.charset.StandardCharsets;

/** The "binarypatcher" processor: checks the patch archive, writes the patched jar (the clean one). */
public final class BinaryPatcher {
    static final String MAGIC = "QLSPATCH";

    public static void main(String[] args) {
        Tool t = new Tool("binarypatcher", args);
        String patch = t.get("--apply");
        byte[] p = t.read(patch);
        if (p.length < MAGIC.length() || !new String(p, 0, MAGIC.length(), StandardCharsets.ISO_8859_1).equals(MAGIC)) {
            t.fail(5, patch + " is not a patch file");
        }
        t.write(t.get("--output"), t.read(t.get("--clean")));
    }
}
