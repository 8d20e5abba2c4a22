package net.minecraft.launchwrapper;

/** Entry point under the name old alpha and beta documents give. */
public final class Launch {
    public static void main(String[] args) {
        quillstone.world.Game.start("net.minecraft.launchwrapper.Launch", args);
    }
}
