using System;
using System.IO;
using System.Reflection;

namespace Orvix_ILBridge
{
    static class ComponentLoader
    {
        // Loads every module this library references, then returns the named type of one of
        // them. Each call asks the loader afresh, so a module whose file was missing or broken
        // loads once the file is mended. The modules all come first because a class set up
        // while a module it refers to is missing stays broken for the rest of the process.
        // `directory` is the library's own, ending in a separator, or null when it is unknown.
        static Type Load(string module, string typeName, string directory)
        {
            Assembly found = null;
            foreach (AssemblyName reference in Assembly.GetExecutingAssembly().GetReferencedAssemblies())
            {
                Assembly loaded = LoadReference(reference, directory);
                if (reference.Name == module)
                {
                    found = loaded;
                }
            }
            if (found == null)
            {
                throw new TypeLoadException("OrvixGUI does not reference module " + module);
            }
            return found.GetType(typeName, true);
        }

        // The runtime's own search first; where it misses, the resolve event gives this library's
        // handler its turn. Another subscriber that throws for names it does not know can end
        // the event before that turn comes, so the module is then taken from the library's own
        // directory here, as the handler would have taken it.
        static Assembly LoadReference(AssemblyName reference, string directory)
        {
            try
            {
                return Assembly.Load(reference);
            }
            catch (Exception) when (directory != null)
            {
                return Orvix.Runtime.ModuleFile.Load(directory + reference.Name + ".dll");
            }
        }

        // Never called. Naming the components' types here makes the compiler record the
        // references to their modules, dialog component first.
        static void RecordReferences(OrvixManaged.Gui.CameraControlDialog dialog,
                                     OrvixManaged.ManagedCameraBase camera)
        {
        }
    }
}
