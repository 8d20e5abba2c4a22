package net.minecraft.client.main;

/** Entry point under the name modern version documents give. */
public final class Main {
    public static void main(String[] args) {
        quillstone.world.Game.start("net.minecraft.client.main.Main", args);
    }
}
