using System;
using System.Reflection;

namespace Orvix_ILBridge
{
    static class ComponentLoader
    {
        // Loads a module this library references, by the name recorded for it, and returns one of
        // its types. Each call asks the loader afresh (the runtime does not remember the failure,
        // as it does for a type named in compiled code), so a module whose file was missing or
        // broken loads once the file is mended.
        static Type Load(string module, string typeName)
        {
            foreach (AssemblyName reference in Assembly.GetExecutingAssembly().GetReferencedAssemblies())
            {
                if (reference.Name == module)
                {
                    return Assembly.Load(reference).GetType(typeName, true);
                }
            }
            throw new TypeLoadException("OrvixGUI does not reference module " + module);
        }

        // Never called. Naming the components' types here makes the compiler record the
        // references to their modules, dialog component first.
        static void RecordReferences(OrvixManaged.Gui.CameraControlDialog dialog,
                                     OrvixManaged.ManagedCameraBase camera)
        {
        }
    }
}
