using System;
using System.IO;
using System.Reflection;

namespace Orvix.Runtime
{
    static class ModuleFile
    {
        // Loads a component module from the library's directory. A failure keeps the runtime's
        // exception type, and says which file was looked for where: the runtime's own texts
        // ("Invalid Image") name neither.
        internal static Assembly Load(string path)
        {
            try
            {
                return Assembly.LoadFrom(path);
            }
            catch (FileNotFoundException e)
            {
                throw new FileNotFoundException(Problem(path, "there is no such file"), path, e);
            }
            catch (BadImageFormatException e)
            {
                throw new BadImageFormatException(Problem(path, "the file is not a loadable module"), path, e);
            }
        }

        static string Problem(string path, string what)
        {
            return "OrvixGUI could not load the component module " + Path.GetFileName(path)
                + " from " + Path.GetDirectoryName(path) + Path.DirectorySeparatorChar + ": " + what;
        }
    }
}
