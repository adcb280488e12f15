using System;
using System.Reflection;

namespace Orvix_ILBridge
{
    static class ComponentLoader
    {
        // Loads every module this library references, then returns the named type of one of
        // them. Each call asks the loader afresh, so a module whose file was missing or broken
        // loads once the file is mended. The modules all come first because a class set up
        // while a module it refers to is missing stays broken for the rest of the process.
        static Type Load(string module, string typeName)
        {
            Assembly found = null;
            foreach (AssemblyName reference in Assembly.GetExecutingAssembly().GetReferencedAssemblies())
            {
                Assembly loaded = Assembly.Load(reference);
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

        // Never called. Naming the components' types here makes the compiler record the
        // references to their modules, dialog component first.
        static void RecordReferences(OrvixManaged.Gui.CameraControlDialog dialog,
                                     OrvixManaged.ManagedCameraBase camera)
        {
        }
    }
}
